/*
 * Builds small folder trees with files of known sizes, runs cache_thumb_dirs on them and checks
 * both the returned totals and what is left on disk. The first test measures, clears and measures
 * again, with links and foreign entries mixed in. The other two make one removal fail, once
 * through an injected remove function and once through folder permissions, and expect the totals
 * to leave that file out.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <fstream>

#include "cache/cache_usage.hpp"
#include "support/test_dir.hpp"

namespace kalemo::cache {
namespace {

namespace fs = std::filesystem;

fs::path fresh(const std::string& name) { return kalemo::testing::fresh_test_dir(name); }

// The parent folders come first because an ofstream does not create them: the write would fail
// without a word and the totals would be wrong.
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
    write(data / "dropped-imports" / "keep.jpg", 1000);  // not a cache
    write(root / "outside" / "precious.jpg", 7);
    fs::create_directory_symlink(root / "outside", data / "photo-thumbs" / "link");
    write(tmp / "kalemo-psd-thumbs-old" / "x.png", 5);
    write(tmp / "kalemo-design-thumbs", 3);
    write(tmp / "kalemo-kho3" / "catalog.json", 9);  // not a cache
    write(tmp / "other", 11);
    fs::create_directory_symlink(root / "outside", tmp / "kalemo-heic-1");

    // A link's own size is the length of its target path, which depends on where the test folder
    // lies, so it is read here with lstat and not written as a number.
    const auto link_size = [](const fs::path& p) {
        struct stat st {};
        lstat(p.c_str(), &st);
        return static_cast<std::uint64_t>(st.st_size);
    };
    const std::uint64_t links = link_size(data / "photo-thumbs" / "link") + link_size(tmp / "kalemo-heic-1");
    // The data folders give 200 bytes in 4 files and the temporary folder 8 bytes in 2; the two
    // links make it 8 entries. The 7 bytes behind the links must not appear.
    const CacheInfo expected{100 + 50 + 30 + 20 + 5 + 3 + links, 8};

    auto measured = cache_thumb_dirs(folders, false);
    EXPECT_EQ(measured.bytes, expected.bytes);
    EXPECT_EQ(measured.files, expected.files);
    EXPECT_TRUE(fs::exists(data / "photo-thumbs" / "a.json"));

    // Clearing must report the same totals as the measuring before it, since nothing here fails to
    // be removed.
    auto cleared = cache_thumb_dirs(folders, true);
    EXPECT_EQ(cleared.bytes, expected.bytes);
    EXPECT_EQ(cleared.files, expected.files);
    // The three top folders are emptied but stay, while folders below them, such as "nested", are
    // removed.
    for (const char* name : {"photo-thumbs", "design-thumbs", "psd-thumbs"}) {
        EXPECT_TRUE(fs::is_directory(data / name)) << name;
        EXPECT_TRUE(fs::is_empty(data / name)) << name;
    }
    EXPECT_FALSE(fs::exists(tmp / "kalemo-psd-thumbs-old"));
    EXPECT_FALSE(fs::exists(tmp / "kalemo-design-thumbs"));
    // symlink_status looks at the link itself; a plain exists would follow it and also report a
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "kalemo-heic-1")));
    EXPECT_TRUE(fs::exists(root / "outside" / "precious.jpg"));
    EXPECT_TRUE(fs::exists(data / "dropped-imports" / "keep.jpg"));
    EXPECT_TRUE(fs::exists(tmp / "kalemo-kho3" / "catalog.json"));
    EXPECT_TRUE(fs::exists(tmp / "other"));

    auto empty = cache_thumb_dirs(folders, false);
    EXPECT_EQ(empty.bytes, 0u);
    EXPECT_EQ(empty.files, 0u);
}

// The removal of "kept.json" fails as unlink fails on a read-only folder or disk; injected,
// because root (which CI runs as) removes files from read-only folders.
int unlink_except_kept(const char* path) {
    // Matched by the end of the path, as the test root varies; the slash keeps names that merely
    // end in "kept.json" out.
    if (std::string_view(path).ends_with("/kept.json")) {
        errno = EROFS;
        return -1;
    }
    return ::unlink(path);
}

TEST(CacheUsage, AFileThatCannotBeRemovedStaysUncounted) {
    auto root = fresh("cache-locked");
    // Without a temporary folder the totals come from the data folder alone.
    CacheFolders folders{root / "data", std::nullopt};
    write(root / "data" / "photo-thumbs" / "locked" / "kept.json", 40);
    write(root / "data" / "photo-thumbs" / "locked" / "other.json", 5);
    write(root / "data" / "photo-thumbs" / "gone.json", 2);
    auto cleared = cache_thumb_dirs(folders, true, unlink_except_kept);
    // 5 + 2 bytes from the two files removed; the 40 bytes of "kept.json" are left out because its
    // removal failed.
    EXPECT_EQ(cleared.bytes, 7u);
    EXPECT_EQ(cleared.files, 2u);
    EXPECT_TRUE(fs::exists(root / "data" / "photo-thumbs" / "locked" / "kept.json"));
    EXPECT_FALSE(fs::exists(root / "data" / "photo-thumbs" / "locked" / "other.json"));
    EXPECT_FALSE(fs::exists(root / "data" / "photo-thumbs" / "gone.json"));
    // Its folder stays too, since it is not empty; a second clearing counts nothing new.
    EXPECT_TRUE(fs::is_directory(root / "data" / "photo-thumbs" / "locked"));
    EXPECT_EQ(cache_thumb_dirs(folders, true, unlink_except_kept).files, 0u);
}

TEST(CacheUsage, AReadOnlyFolderKeepsItsFilesForOtherUsers) {
    if (geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders; the injected failure covers it";
    auto root = fresh("cache-readonly");
    CacheFolders folders{root / "data", std::nullopt};
    write(root / "data" / "photo-thumbs" / "locked" / "kept.json", 40);
    write(root / "data" / "photo-thumbs" / "gone.json", 2);
    // Read and execute still let the walk list the folder and lstat its entries; only the missing
    // write permission makes unlink fail.
    fs::permissions(root / "data" / "photo-thumbs" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    auto cleared = cache_thumb_dirs(folders, true);
    // Write permission returns before the checks, so that the tree can be deleted afterwards even
    // when one of them fails.
    fs::permissions(root / "data" / "photo-thumbs" / "locked", fs::perms::owner_all);
    EXPECT_EQ(cleared.bytes, 2u);
    EXPECT_EQ(cleared.files, 1u);
    EXPECT_TRUE(fs::exists(root / "data" / "photo-thumbs" / "locked" / "kept.json"));
}

}  // namespace
}  // namespace kalemo::cache
