/*
 * Checks the helpers around a pack sync that need no network: turning a release link into a
 * download base, naming release assets, reading a local manifest's version, deleting pack folders
 * and finding a kind's release link. The link and name helpers are plain string work tested with
 * tables, while the others run on directory trees built by the tests. Some failures are compared
 * by their full message, so rewording one in the code means changing it here too. In the settings
 * test the steps build on the file and permissions left by the step before, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "packsync/packs.hpp"
#include "support/test_dir.hpp"

using namespace kalemo::packsync;
using kalemo::testing::fresh_test_dir;
using kalemo::testing::write_test_file;
namespace fs = std::filesystem;

TEST(ReleaseLinks, DownloadBaseOfTagAndFileLinks) {
    const std::string base = "https://example.org/kalemo/packs";
    // For a tag link, outer whitespace and the trailing slash go, and the tag ends at the next
    // slash, so "a/releases/tag/b" gives tag "a". A file link loses its last segment, whatever
    // that is: a bare ".../download/rel-7" therefore yields ".../releases/download".
    const std::pair<std::string, std::string> cases[] = {
        {base + "/releases/tag/rel-7/", base + "/releases/download/rel-7"},
        {"  " + base + "/releases/tag/rel-7/  \n", base + "/releases/download/rel-7"},
        {base + "/releases/tag/a/releases/tag/b", base + "/releases/download/a"},
        {base + "/releases/download/rel-7/manifest.json", base + "/releases/download/rel-7"},
        {base + "/releases/download/rel-7", base + "/releases/download"},
    };
    for (const auto& [link, expected] : cases) {
        auto got = release_download_base(link);
        ASSERT_TRUE(got) << link;
        EXPECT_EQ(*got, expected) << link;
    }
    for (const std::string& bad : {base + "/releases/latest", base + "/releases/tag//releases/tag/x"})
        EXPECT_EQ(release_download_base(bad).error(), "Link release không hợp lệ (cần dạng .../releases/tag/<tag>)")
            << bad;
}

TEST(ReleaseLinks, AssetNamesKeepOnlyPlainCharacters) {
    // A slash becomes two underscores and other unusual characters one dash each, counted by
    // character and not by byte: "Chữ ký" gives "Ch--k-". A byte that is not valid UTF-8 also
    // becomes one dash.
    const std::pair<const char*, const char*> cases[] = {
        {"fonts/Great Vibes.ttf", "fonts__Great-Vibes.ttf"},
        {"typo/Chữ ký.png", "typo__Ch--k-.png"},
        {"a_b-c.d", "a_b-c.d"},
        {"a\\b", "a-b"},
        {"bad\xff.png", "bad-.png"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(release_asset_name(path), name) << path;
}

TEST(PackFolders, LocalVersionReadsTheManifest) {
    fs::path dir = fresh_test_dir();
    EXPECT_EQ(local_pack_version(dir / "missing"), "");
    write_test_file(dir / "manifest.json", R"({"kind":"typo","version":"v3"})");
    auto broken = local_pack_version(dir);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("files"), std::string::npos) << broken.error();
    // Neither the short digest nor the absent file "a" matters here: reading the version does not
    // verify the pack's contents.
    write_test_file(dir / "manifest.json", R"({"kind":"typo","version":"v3","files":[{"path":"a","sha256":"00"}]})");
    EXPECT_EQ(local_pack_version(dir), "v3");
}

TEST(PackFolders, DeletionStaysStrictlyInsideThePackFolders) {
    fs::path data = fresh_test_dir();
    fs::path packs = data / "packs";
    fs::path outside = data / "layouts";
    write_test_file(packs / "layout" / "a" / "x.json", "{}");
    write_test_file(packs / "typo" / "t.json", "[]");
    write_test_file(packs / "file.txt", "f");
    write_test_file(outside / "mine.json", "{}");
    // A link inside a pack to a user folder: removing the pack must leave the folder alone.
    fs::create_directory_symlink(outside, packs / "typo" / "to-user");
    fs::create_directory_symlink(outside, packs / "linked");
    fs::create_directories(data / "elsewhere" / "packs" / "element");

    // The expectation below refers to these entries by index, so keep their order when adding one.
    const std::vector<std::string> asked = {
        (packs / "layout").string(),
        outside.string(),
        (packs / "missing").string(),
        (packs / "file.txt").string(),
        (packs / "layout" / ".." / ".." / "layouts").string(),
        (packs / "linked").string(),
        (packs / "linked" / "sub").string(),
        packs.string(),
        "packs/typo",
        (data / "elsewhere" / "packs" / "element").string(),
        (packs / "typo").string(),
    };
    auto kept = delete_pack_cache(asked, packs);
    // Entries 0 and 10 are deleted and the missing folder, 2, is not reported; the rest come back
    // as given, in the order asked.
    EXPECT_EQ(kept, (std::vector<std::string>{asked[1], asked[3], asked[4], asked[5], asked[6], asked[7], asked[8],
                                              asked[9]}));
    EXPECT_FALSE(fs::exists(packs / "layout"));
    EXPECT_FALSE(fs::exists(packs / "typo"));
    EXPECT_TRUE(fs::exists(outside / "mine.json"));
    EXPECT_TRUE(fs::exists(packs / "file.txt"));
    EXPECT_TRUE(fs::exists(data / "elsewhere" / "packs" / "element"));
    // Without a data folder there are no pack folders to remove.
    EXPECT_EQ(delete_pack_cache({asked[1]}, std::nullopt), std::vector<std::string>{asked[1]});
}

TEST(ReleaseLinks, EachKindsLinkComesOnlyFromATrustedSettingsFile) {
    fs::path config = fresh_test_dir();
    fs::path file = config / "store.json";
    auto settings = [&](const std::string& text, fs::perms mode) {
        write_test_file(file, text);
        fs::permissions(file, mode);
    };
    const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
    const std::string link = "https://example.org/packs/releases/tag/rel-3";

    EXPECT_EQ(pack_release_url("layout", config).value(), std::nullopt);  // no file
    EXPECT_EQ(pack_release_url("layout", std::nullopt).value(), std::nullopt);

    settings(R"({"packReleases":{"layout":")" + link + R"(","typo":5,"element":""}})", private_file);
    EXPECT_EQ(pack_release_url("layout", config).value(), link);
    EXPECT_EQ(pack_release_url("typo", config).value(), std::nullopt);
    EXPECT_EQ(pack_release_url("element", config).value(), std::nullopt);

    // Readable by others: the file is not trusted, so no link exists.
    fs::permissions(file, private_file | fs::perms::others_read);
    EXPECT_EQ(pack_release_url("layout", config).value(), std::nullopt);

    // The mode returns to owner-only, so the empty answer comes from the shape of packReleases and
    // not from the permissions left above.
    settings(R"({"packReleases":"x"})", private_file);
    EXPECT_EQ(pack_release_url("layout", config).value(), std::nullopt);

    for (const char* kind : {"font", "", "layouts", "../layout"})
        EXPECT_EQ(pack_release_url(kind, config).error(), std::string("Loại gói không hợp lệ: ") + kind) << kind;
}
