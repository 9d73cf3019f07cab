#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cache/cache_usage.hpp"

namespace kalemo::cache {
namespace {

namespace fs = std::filesystem;

fs::path fresh(const std::string& name) {
    const char* base = std::getenv("KALEMO_TEST_TMP");
    fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& p, std::size_t size) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

TEST(CacheUsage, CountsThenClearsWithoutFollowingLinks) {
    auto root = fresh("cache-usage");
    CacheFolders folders{root / "data", root / "private-tmp"};
    const fs::path data = *folders.data_dir, tmp = *folders.temp_dir;
    write(data / "photo-thumbs" / "a.json", 100);
    write(data / "photo-thumbs" / "b.json", 50);
    write(data / "design-thumbs" / "nested" / "d.jpg", 30);
    write(data / "psd-thumbs" / "p.png", 20);
    write(data / "dropped-imports" / "keep.jpg", 1000);   // not a cache
    write(root / "outside" / "precious.jpg", 7);
    fs::create_directory_symlink(root / "outside", data / "photo-thumbs" / "link");
    write(tmp / "kalemo-psd-thumbs-old" / "x.png", 5);
    write(tmp / "kalemo-design-thumbs", 3);
    write(tmp / "kalemo-kho3" / "catalog.json", 9);       // not a cache
    write(tmp / "other", 11);
    fs::create_directory_symlink(root / "outside", tmp / "kalemo-heic-1");

    const auto link_size = [](const fs::path& p) {
        struct stat st {};
        lstat(p.c_str(), &st);
        return static_cast<std::uint64_t>(st.st_size);
    };
    const std::uint64_t links = link_size(data / "photo-thumbs" / "link") + link_size(tmp / "kalemo-heic-1");
    const CacheInfo expected{100 + 50 + 30 + 20 + 5 + 3 + links, 8};

    auto measured = cache_thumb_dirs(folders, false);
    EXPECT_EQ(measured.bytes, expected.bytes);
    EXPECT_EQ(measured.files, expected.files);
    EXPECT_TRUE(fs::exists(data / "photo-thumbs" / "a.json"));

    auto cleared = cache_thumb_dirs(folders, true);
    EXPECT_EQ(cleared.bytes, expected.bytes);
    EXPECT_EQ(cleared.files, expected.files);
    for (const char* name : {"photo-thumbs", "design-thumbs", "psd-thumbs"}) {
        EXPECT_TRUE(fs::is_directory(data / name)) << name;
        EXPECT_TRUE(fs::is_empty(data / name)) << name;
    }
    EXPECT_FALSE(fs::exists(tmp / "kalemo-psd-thumbs-old"));
    EXPECT_FALSE(fs::exists(tmp / "kalemo-design-thumbs"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "kalemo-heic-1")));
    EXPECT_TRUE(fs::exists(root / "outside" / "precious.jpg"));
    EXPECT_TRUE(fs::exists(data / "dropped-imports" / "keep.jpg"));
    EXPECT_TRUE(fs::exists(tmp / "kalemo-kho3" / "catalog.json"));
    EXPECT_TRUE(fs::exists(tmp / "other"));

    auto empty = cache_thumb_dirs(folders, false);
    EXPECT_EQ(empty.bytes, 0u);
    EXPECT_EQ(empty.files, 0u);
}

TEST(CacheUsage, AFileThatCannotBeRemovedStaysUncounted) {
    if (geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
    auto root = fresh("cache-locked");
    CacheFolders folders{root / "data", std::nullopt};
    write(root / "data" / "photo-thumbs" / "locked" / "kept.json", 40);
    write(root / "data" / "photo-thumbs" / "gone.json", 2);
    fs::permissions(root / "data" / "photo-thumbs" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    auto cleared = cache_thumb_dirs(folders, true);
    fs::permissions(root / "data" / "photo-thumbs" / "locked", fs::perms::owner_all);
    EXPECT_EQ(cleared.bytes, 2u);
    EXPECT_EQ(cleared.files, 1u);
    EXPECT_TRUE(fs::exists(root / "data" / "photo-thumbs" / "locked" / "kept.json"));
}

}  // namespace
}  // namespace kalemo::cache
