/*
 * Builds small libraries in fresh test folders and checks what the scan, the folder load and the
 * deco read make of them. The scan tests look at ids, order, fields and skipped folders, and use
 * placeholder bytes as images because the scan only checks that those files exist. The folder
 * tests first serve a root, since loading and reading refuse other paths, and give their pictures
 * an image signature, since content is checked there. The deco read answers through a callback,
 * which wait_for_later turns into a plain return value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kho/store.hpp"
#include "lib/json_writer.hpp"
#include "lib/later.hpp"
#include "lib/served_roots.hpp"
#include "support/test_dir.hpp"
#include "typos/scan.hpp"

using namespace kalemo;
using namespace kalemo::typos;
using kalemo::testing::fresh_test_dir;
using kalemo::testing::write_test_file;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> ids_of(const std::vector<TypoEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

// Runs the scan and marks the test as failed on an error, but then hands back an empty result so
// that the caller can go on to its own checks.
TypoScan scan(const fs::path& root) {
    auto scanned = scan_typo_folder(root.string(), is_existing_file);
    EXPECT_TRUE(scanned) << (scanned ? "" : scanned.error());
    return scanned ? *scanned : TypoScan{};
}

}  // namespace

TEST(TypoScan, CategoryFoldersAndTheFieldsOfOneTypo) {
    fs::path root = fresh_test_dir() / "Typo";
    write_test_file(root / "typos.json", R"([{"id":"rose","deco":true,"textBaked":true}])");
    write_test_file(root / "rose.preview.jpg", "j");
    write_test_file(root / "rose.deco.png", "d");  // no rose.text.png
    write_test_file(root / ".old" / "typos.json", R"([{"id":"wedding","ratioWH":2.5,"texts":[{"font":"A"}]}])");
    write_test_file(root / ".old" / "wedding.preview.png", "p");
    // Two levels below the root, with a usable record and a preview, so only the depth of the scan
    // can keep "lost" out.
    write_test_file(root / ".old" / "deep" / "typos.json", R"([{"id":"lost"}])");
    write_test_file(root / ".old" / "deep" / "lost.preview.png", "p");

    TypoScan result = scan(root);
    // Neither typo has "added", so the order of the ids decides, and it puts ".old/wedding" before
    // "Typo/rose".
    ASSERT_EQ(ids_of(result.entries), (std::vector<std::string>{".old/wedding", "Typo/rose"}));
    const TypoEntry& rose = result.entries[1];
    EXPECT_EQ(rose.category, "Typo");
    EXPECT_EQ(rose.rawId, "rose");
    EXPECT_EQ(rose.ratioWH, 1.0);
    EXPECT_EQ(rose.previewPath, (root / "rose.preview.jpg").string());
    EXPECT_EQ(rose.decoPath, (root / "rose.deco.png").string());
    EXPECT_EQ(rose.textPath, std::nullopt);
    EXPECT_FALSE(rose.parts);
    EXPECT_TRUE(rose.partPaths.empty());
    EXPECT_EQ(rose.texts, Json::array());
    EXPECT_EQ(result.entries[0].ratioWH, 2.5);
    EXPECT_EQ(result.entries[0].texts, Json::parse(R"([{"font":"A"}])"));
    EXPECT_TRUE(result.skipped.empty());

    EXPECT_EQ(scan_typo_folder((root / "nope").string(), is_existing_file).error(),
              "Không phải thư mục: " + (root / "nope").string());
}

TEST(TypoScan, RecordsWhoseIdCannotNameAFileAreLeftOut) {
    fs::path root = fresh_test_dir() / "Ids";
    write_test_file(root / "typos.json",
                    R"([{"id":7},{"id":""},{},"text",{"id":".."},{"id":"../up"},{"id":"a\\b"},{"id":"c:d"},)"
                    R"({"id":"nopreview"},{"id":"ok"}])");
    // Previews exist for "..", "c:d" and, one folder up, for "../up", so these records are dropped
    // for their ids and not for want of a picture. "nopreview" is the reverse: a usable id without
    // the file.
    for (const char* stem : {"..", "c:d", "ok"}) write_test_file(root / (std::string(stem) + ".preview.png"), "p");
    write_test_file(root.parent_path() / "up.preview.png", "p");
    EXPECT_EQ(ids_of(scan(root).entries), std::vector<std::string>{"Ids/ok"});
}

TEST(TypoScan, PartImagesFollowThePresenceTest) {
    fs::path root = fresh_test_dir() / "Parts";
    write_test_file(root / "typos.json",
                    R"([{"id":"r","parts":true,"base":true,"elements":[{},{}],"texts":[{}],"deco":"yes"},)"
                    R"({"id":"flat","parts":false,"elements":[{}]}])");
    // "flat.e0.png" is there although "parts" is false for "flat": the flag alone must keep its
    // partPaths empty. "r.e1.png" is not written, so the second element of "r" gets no key.
    for (const char* f :
         {"r.preview.png", "r.base.png", "r.e0.png", "r.t0.png", "r.deco.png", "flat.preview.png", "flat.e0.png"})
        write_test_file(root / f, "x");
    TypoScan result = scan(root);
    ASSERT_EQ(result.entries.size(), 2u);
    const TypoEntry& r = result.entries[1];
    ASSERT_EQ(r.rawId, "r");
    EXPECT_TRUE(r.base);
    EXPECT_EQ(r.decoPath, std::nullopt);  // "yes" is not true
    std::vector<std::string> names;
    for (const auto& [name, path] : r.partPaths) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"base", "e0", "t0"}));
    EXPECT_EQ(r.partPaths.at("e0"), (root / "r.e0.png").string());
    EXPECT_TRUE(result.entries[0].partPaths.empty());

    // A presence test that also accepts listed files (the store's) lists e1 before it is fetched.
    auto listed = scan_typo_folder(root.string(),
                                   [&](const fs::path& p) { return is_existing_file(p) || p == root / "r.e1.png"; });
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->entries[1].partPaths.contains("e1"));
}

TEST(TypoScan, OrderIsNewestFirstThenNaturalIds) {
    fs::path root = fresh_test_dir() / "Cat";
    write_test_file(root / "typos.json",
                    R"([{"id":"typo10"},{"id":"old","added":"2024-05-01"},{"id":"typo2"},{"id":"typo02"},)"
                    R"({"id":"new","added":"2024-06-01"}])");
    for (const char* id : {"typo10", "old", "typo2", "typo02", "new"})
        write_test_file(root / (std::string(id) + ".preview.png"), "p");
    // The two with "added" lead, the later one first, and the undated follow by id. Natural order
    // compares digits as numbers, so 2 comes before 10; "typo02" and "typo2" have the same value,
    // and the tie puts the one with the zero first.
    EXPECT_EQ(ids_of(scan(root).entries),
              (std::vector<std::string>{"Cat/new", "Cat/old", "Cat/typo02", "Cat/typo2", "Cat/typo10"}));
}

TEST(TypoScan, AFileThatDoesNotParseIsSkippedAndReported) {
    fs::path root = fresh_test_dir() / "Bad";
    write_test_file(root / "typos.json", R"([{"id":"good"}])");
    write_test_file(root / "good.preview.png", "p");
    // Four ways to fail: valid JSON that is no array, a byte-order mark before a valid array, text
    // cut off after a colon, and a lone 0xE9 byte, which is not valid UTF-8.
    const std::pair<const char*, std::string> bad[] = {
        {"object", R"({"id":"x"})"},
        {"bom", "\xef\xbb\xbf[{\"id\":\"x\"}]"},
        {"broken", "[{\"id\":"},
        {"latin1", "[{\"id\":\"caf\xe9\"}]"},
    };
    for (const auto& [folder, text] : bad) {
        write_test_file(root / folder / "typos.json", text);
        write_test_file(root / folder / "x.preview.png", "p");
    }
    fs::create_directories(root / "none");  // no typos.json: nothing to report
    TypoScan result = scan(root);
    EXPECT_EQ(ids_of(result.entries), std::vector<std::string>{"Bad/good"});
    std::set<std::string> reported;
    for (const auto& s : result.skipped) {
        // `folder` holds the path of the "typos.json" itself, so the subfolder's name is that of
        // its parent.
        reported.insert(fs::path(s.folder).parent_path().filename().string());
        EXPECT_FALSE(s.reason.empty()) << s.folder;
    }
    EXPECT_EQ(reported, (std::set<std::string>{"object", "bom", "broken", "latin1"}));
}

TEST(TypoFolder, LoadInlinesPreviewAndArtwork) {
    fs::path dir = fresh_test_dir() / "One";
    // The served root is the parent, so `dir` and the absent "nothing" inside it both get past the
    // served check, and the latter fails on its file instead.
    serve_root(dir.parent_path());
    // The ratio "1.5" is a string, so it must come out as 1.0. "jpgonly" has no PNG preview and
    // "../a" no usable id, which leaves "a" and "b".
    write_test_file(dir / "typos.json",
                    R"([{"id":"a","deco":true,"ratioWH":"1.5"},{"id":"jpgonly"},{"id":"../a"},{"id":"b"}])");
    // Pictures by their signature ("GIF89a"), each with its own last byte.
    write_test_file(dir / "a.preview.png", "GIF89aP");
    write_test_file(dir / "a.deco.png", "GIF89aD");
    write_test_file(dir / "jpgonly.preview.jpg", "GIF89aJ");
    write_test_file(dir / "b.preview.png", "GIF89aQ");
    auto decos = load_typo_folder(dir.string());
    ASSERT_TRUE(decos) << decos.error();
    // The six bytes GIF89a encode as "R0lGODlh", and the seventh byte makes the last group: P
    // gives "UA==", D gives "RA==" and Q gives "UQ==". So the texts show which file each image
    // came from. "b" has no "deco" flag, hence null.
    EXPECT_EQ(
        to_json_text(*decos).text,
        R"([{"id":"a","ratioWH":1.0,"texts":[],"preview":"data:image/png;base64,R0lGODlhUA==","deco":"data:image/png;base64,R0lGODlhRA=="},)"
        R"({"id":"b","ratioWH":1.0,"texts":[],"preview":"data:image/png;base64,R0lGODlhUQ==","deco":null}])");

    auto missing = load_typo_folder((dir / "nothing").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Không thấy typos.json trong thư mục: No such file or directory"))
        << missing.error();
    // One object is valid JSON but no array, so the whole load fails instead of giving an empty
    // list.
    write_test_file(dir / "typos.json", R"({"id":"a"})");
    EXPECT_NE(load_typo_folder(dir.string()).error().find("cần một danh sách"), std::string::npos);
}

// A missing deco image answers nothing; one that is no picture is refused with its path, as
// the other readers refuse theirs.
TEST(TypoFolder, DecoReadsAnswerNothingWhenMissingAndRefuseWhatIsNoPicture) {
    fs::path dir = fresh_test_dir();
    serve_root(dir);
    write_test_file(dir / "a.deco.png", "GIF89aD");
    write_test_file(dir / "text.deco.png", "not a picture");
    // The lambda hides the function of the same name, so the call inside it has to be qualified.
    auto read_typo_deco = [](const fs::path& path) {
        return wait_for_later<TypoImage>(
            [&](auto done) { typos::read_typo_deco(kho::kho_store(), path.string(), std::move(done)); });
    };
    EXPECT_EQ(read_typo_deco(dir / "a.deco.png"), "data:image/png;base64,R0lGODlhRA==");
    const auto text = read_typo_deco(dir / "text.deco.png");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), (dir / "text.deco.png").string() + ": không phải file ảnh");
    EXPECT_EQ(png_data_uri(dir / "text.deco.png"), std::nullopt);
    // Success that holds no image: an error would not compare equal to std::nullopt.
    EXPECT_EQ(read_typo_deco(dir / "gone.png"), std::nullopt);
    EXPECT_EQ(png_data_uri(dir / "gone.png"), std::nullopt);
}

// Only typos of a folder the page listed (a library or the store) are read: any other path,
// also one through a link or ".." out of such a folder, is refused.
TEST(TypoFolder, OnlyServedFoldersAreRead) {
    fs::path base = fresh_test_dir();
    fs::path served = base / "served";
    fs::path unserved = base / "unserved";
    serve_root(served);
    // Both folders hold the same readable typo, so a refusal can only come from where the folder
    // lies.
    for (const auto& folder : {served / "One", unserved}) {
        write_test_file(folder / "typos.json", R"([{"id":"a"}])");
        write_test_file(folder / "a.preview.png", "GIF89aP");
    }
    // The link lies inside the served root but leads out of it: its own path would pass a plain
    // prefix test, while its target is unserved.
    fs::create_directory_symlink(unserved, served / "escape");
    auto deco = [](const fs::path& path) {
        return wait_for_later<TypoImage>(
            [&](auto done) { typos::read_typo_deco(kho::kho_store(), path.string(), std::move(done)); });
    };
    const std::pair<fs::path, bool> folders[] = {
        {served / "One", true},
        {served / "escape", false},
        {served / "One" / ".." / ".." / "unserved", false},
        {unserved, false},
        {"/etc", false},
    };
    for (const auto& [folder, readable] : folders) {
        const std::string refusal = "Không phải mục của thư viện: ";
        // For "/etc" the test asks for a file that Unix systems have, so that the refusal cannot
        // be mistaken for a missing file.
        auto image = deco(folder / (folder == "/etc" ? "passwd" : "a.preview.png"));
        auto loaded = load_typo_folder(folder.string());
        if (readable) {
            EXPECT_EQ(image, "data:image/png;base64,R0lGODlhUA==") << folder;
            ASSERT_TRUE(loaded) << folder << ": " << loaded.error();
            EXPECT_EQ(loaded->size(), 1u) << folder;
        } else {
            ASSERT_FALSE(image) << folder << " was read";
            EXPECT_TRUE(image.error().starts_with(refusal)) << image.error();
            ASSERT_FALSE(loaded) << folder << " was loaded";
            // The message repeats the path as it was given, with its ".." or link name, not the
            // resolved one.
            EXPECT_EQ(loaded.error(), refusal + folder.string());
        }
    }
    EXPECT_EQ(deco("/proc/self/environ").error(), "Không phải mục của thư viện: /proc/self/environ");
}
