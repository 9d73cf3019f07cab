/*
 * Exercises the layout module against real folders: the stem rule, the library scan, the reads,
 * deletion, and finally the commands as the table runs them. Each test builds its own folder tree
 * under a name no other test uses, because serving a root takes no object and so outlasts the
 * call; a shared folder could already be served when a test expects a refusal. Tests of reads and
 * deletion therefore call serve_root first, while the command test earns it through a granted
 * scan. Callback readers are turned into plain return values by wait_for_later, with no store
 * passed, so their answers come from the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "layouts/commands.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/later.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"
#include "support/config_home.hpp"
#include "support/fifo_rescue.hpp"
#include "support/test_dir.hpp"
#include "layouts/delete_item.hpp"
#include "layouts/item_stem.hpp"
#include "layouts/reads.hpp"
#include "layouts/scan.hpp"

namespace kalemo::layouts {
namespace {

namespace fs = std::filesystem;

// The scan names root-level items after the root folder, so the root keeps a fixed name.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = testing::fresh_test_dir(name) / ("layouts-" + name);
    fs::create_directories(dir);
    return dir;
}

// Creates the parent folders first, so a test can name a deep path in one call. The content is
// written by its length, which keeps signature bytes and other binary data intact.
void write(const fs::path& path, std::string_view content = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Keeps the order of the scan, so comparing the result checks the sorting as well as which items
// were found.
std::vector<std::string> ids(const std::vector<LayoutEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

TEST(ItemStem, GroupsTheFilesOfOneItem) {
    // Each row goes through two steps: the last extension is dropped, then at most one item suffix
    // or part number. "cover-01.t12.png" becomes "cover-01.t12" and then "cover-01", while
    // "cover-01.tx.png" stops at "cover-01.tx" because no digits follow the t. "v1.2" loses ".2"
    // as if it were an extension, and "x.T1.png" keeps ".T1" since the part letter must be lower
    // case.
    const std::pair<const char*, const char*> cases[] = {{"rose-01.thumb.jpg", "rose-01"},
                                                         {"rose-01.bg.jpg", "rose-01"},
                                                         {"rose-01.fg.png", "rose-01"},
                                                         {"rose-01.text-fg.png", "rose-01"},
                                                         {"rose-01.text-bg.png", "rose-01"},
                                                         {"rose-01.t3.png", "rose-01"},
                                                         {"rose-01.json", "rose-01"},
                                                         {"rose-01__e2.png", "rose-01__e2"},
                                                         {"cover-01.t12.png", "cover-01"},
                                                         {"cover-01.tx.png", "cover-01.tx"},
                                                         {"a.text.png", "a"},
                                                         {"r.e0.png", "r"},
                                                         {"r.preview.jpg", "r"},
                                                         {"r.deco.png", "r"},
                                                         {"r.mask.png", "r"},
                                                         {"a.json.tmp", "a"},
                                                         {"noext", "noext"},
                                                         {".bg.jpg", ""},
                                                         {"a.thumb.bg.jpg", "a.thumb"},  // one suffix only
                                                         {"v1.2", "v1"},
                                                         {"x.t.png", "x.t"},
                                                         {"x.T1.png", "x.T1"}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(item_stem(name), stem) << name;
}

TEST(LayoutScan, OrderNaturalWithDatedFirst) {
    auto root = fresh_dir("order");
    // The four undated names differ in case, digit count and a leading zero. Plain byte order
    // would put p10 before p9; the expected order compares the numbers, ignores the case of the P,
    // and puts p09 ahead of p9 when the values tie.
    for (const char* n : {"p10", "p9", "p09", "P1"}) write(root / "lib" / (std::string(n) + ".json"), "{}");
    // Both dates sort before the undated items, the newer one first, although "new" and "old" come
    // before "p" by name too; their order between themselves is settled the same way by either
    // rule.
    write(root / "lib" / "old.json", R"({"added":"2024-12-31T23:59"})");
    write(root / "lib" / "new.json", R"({"added":"2025-01-02T10:00"})");
    auto entries = scan_layout_folder((root / "lib").string());
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(ids(*entries),
              (std::vector<std::string>{"lib/new", "lib/old", "lib/P1", "lib/p09", "lib/p9", "lib/p10"}));
}

TEST(LayoutScan, FieldsFromTheJsonAndItsSiblings) {
    auto root = fresh_dir("fields");
    // The source is a real file here, because a sourcePath is expected only when the file it names
    // exists; item b names one that does not.
    auto psd = root / "src.psd";
    write(psd);
    write(root / "wed" / "a.json",
          R"({"photoSlots":[{},{}],"canvas":{"ratioWH":2},"added":"2025-03-07T14:05","source":")" + psd.string() +
              R"("})");
    write(root / "wed" / "a.thumb.png");
    write(root / "wed" / "a.bg.jpg");
    write(root / "wed" / "a.fg.png");
    // Every field has an unusable value: photoSlots is an object and not an array, the ratio is
    // zero and the source is missing. The item must still be listed, with a count of 0 and nulls.
    write(root / "wed" / "b.json", R"({"photoSlots":{},"canvas":{"ratioWH":0},"source":"/nowhere.psd"})");
    write(root / "wed" / "b.bg.jpg");
    // A negative ratio is dropped just like zero, so a consumer that gets a ratio can count on it
    // being positive in these cases.
    write(root / "wed" / "c.json", R"({"canvas":{"ratioWH":-1.5}})");
    write(root / "wed" / "d.json", R"({"canvas":{"ratioWH":"2"},"photoSlots":[1)");  // does not parse
    // 200000 open brackets would exhaust the stack of a parser that recurses once per level. The
    // scan must survive it and list the item without fields.
    write(root / "wed" / "e.json", std::string(200000, '['));                        // deep, unterminated
    auto entries = scan_layout_folder(root.string());
    ASSERT_TRUE(entries) << entries.error();
    // The five JSON files a to e, broken ones included; src.psd, the thumbnail and the plates add
    // no entries of their own. Asserted, since the indexes below rely on it.
    ASSERT_EQ(entries->size(), 5u);
    const auto& a = (*entries)[0];
    EXPECT_EQ(a.id, "wed/a");
    EXPECT_EQ(a.category, "wed");
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.jsonPath, (root / "wed" / "a.json").string());
    // The item has both a thumbnail and a background; its own thumbnail wins over the fallback
    // that b uses.
    EXPECT_EQ(a.thumbPath, (root / "wed" / "a.thumb.png").string());
    EXPECT_EQ(a.bgPath, (root / "wed" / "a.bg.jpg").string());
    EXPECT_EQ(a.fgPath, (root / "wed" / "a.fg.png").string());
    EXPECT_EQ(a.slotCount, 2u);
    EXPECT_EQ(a.ratioWH, 2.0);
    EXPECT_EQ(a.sourcePath, psd.string());
    const auto& b = (*entries)[1];
    EXPECT_EQ(b.thumbPath, (root / "wed" / "b.bg.jpg").string());  // the background doubles as thumbnail
    EXPECT_EQ(b.fgPath, std::nullopt);
    EXPECT_EQ(b.slotCount, 0u);
    EXPECT_EQ(b.ratioWH, std::nullopt);
    EXPECT_EQ(b.sourcePath, std::nullopt);
    // Items c, d and e share one outcome: a bad ratio and two kinds of unparsable JSON all leave
    // the defaults.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ((*entries)[i].ratioWH, std::nullopt) << (*entries)[i].id;
        EXPECT_EQ((*entries)[i].slotCount, 0u);
        EXPECT_EQ((*entries)[i].thumbPath, std::nullopt);
    }
    // Compared as text, so the key order counts and each absent optional must appear as null
    // instead of being left out.
    EXPECT_EQ(to_json(b), R"({"id":"wed/b","category":"wed","name":"b","jsonPath":")" + b.jsonPath +
                              R"(","thumbPath":")" + *b.thumbPath + R"(","bgPath":")" + *b.bgPath +
                              R"(","fgPath":null,"slotCount":0,"added":null,"ratioWH":null,"sourcePath":null})");
}

TEST(LayoutScan, WhatIsListedAndWhatIsNot) {
    auto root = fresh_dir("which");
    // Sits directly in the root, so its category is the name of the root folder and its id becomes
    // "layouts-which/top".
    write(root / "top.json", "{}");
    write(root / "a" / "b" / "deep.json", "{}");
    // Two folders below the root is the deepest level listed: a/b/deep appears in the result and
    // a/b/c/too-deep does not.
    write(root / "a" / "b" / "c" / "too-deep.json", "{}");
    write(root / "a" / "index.JSON", "{}");
    // Index and manifest files describe a folder and are not items, whatever the case of their
    // names.
    write(root / "a" / "Index.json", "{}");
    write(root / "a" / "MANIFEST.json", "{}");
    // The extension itself is matched by exact case, so x.Json is left out although its stem is an
    // ordinary name.
    write(root / "a" / "x.Json", "{}");
    fs::create_directories(root / "a" / "dir.json");
    write(root / "elsewhere" / "linked.json", "{}");
    // The target is listed once under its own folder. Neither the file link nor the folder link
    // below may add it again under "a".
    fs::create_symlink(root / "elsewhere" / "linked.json", root / "a" / "link.json");
    fs::create_directory_symlink(root / "elsewhere", root / "a" / "linkdir");
    // With a trailing slash the last part of the path is empty, yet the category of top.json must
    // still come out as the folder name.
    auto entries = scan_layout_folder(root.string() + "/");
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(ids(*entries), (std::vector<std::string>{"a/b/deep", "elsewhere/linked", "layouts-which/top"}));
}

TEST(LayoutScan, RootMustBeAFolder) {
    auto root = fresh_dir("root");
    write(root / "file.txt");
    auto scanned = scan_layout_folder((root / "file.txt").string());
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.error(), "Không phải thư mục: " + (root / "file.txt").string());
    // A missing root gives the same message as a root that is a file.
    EXPECT_EQ(scan_layout_folder((root / "missing").string()).error(),
              "Không phải thư mục: " + (root / "missing").string());
    // An empty folder is a success with no entries, which callers can tell apart from the errors
    // above.
    fs::create_directories(root / "empty");
    auto empty = scan_layout_folder((root / "empty").string());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(LayoutReads, ImagesAsDataUrisAndNullWhenMissing) {
    auto root = fresh_dir("reads");
    serve_root(root);
    write(root / "a.json", R"({"x":1})");
    // Pictures by their signatures; the bytes go to the page as they are.
    const std::string jpeg = std::string("\xff\xd8\xff", 3) + "foo";
    // The length is given so that exactly the eight signature bytes are taken. With "fo" the
    // picture has ten bytes, not a multiple of three, so its base64 ends in padding; the six-byte
    // JPEG covers the case without.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "fo";
    // The encoder takes unsigned bytes, so the string's storage is viewed as such without copying
    // it first.
    auto b64 = [](const std::string& s) {
        return base64_encode(std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size()));
    };
    // The store-backed readers answer through a callback: waited for here.
    auto bg_path = [](const std::string& p) {
        // The callback is moved into the reader, and the wait returns what it was called with.
        return wait_for_later<ImageAnswer>([&](ImageDone done) { read_layout_bg_path(nullptr, p, std::move(done)); });
    };
    auto fg_path = [](const std::string& p) {
        return wait_for_later<ImageAnswer>([&](ImageDone done) { read_layout_fg_path(nullptr, p, std::move(done)); });
    };
    auto sibling = [](const std::string& p, const std::string& name) {
        return wait_for_later<ImageAnswer>(
            [&](ImageDone done) { read_layout_sibling(nullptr, p, name, std::move(done)); });
    };
    write(root / "a.bg.jpg", jpeg);
    write(root / "m.png", png);
    EXPECT_EQ(read_layout_json((root / "a.json").string()).value(), R"({"x":1})");
    // A missing layout is an error, unlike a missing picture, which answers null below.
    EXPECT_EQ(read_layout_json((root / "none.json").string()).error(),
              "Đọc layout lỗi: No such file or directory (os error 2)");
    EXPECT_EQ(bg_path((root / "a.bg.jpg").string()).value(), "data:image/jpeg;base64," + b64(jpeg));
    // The media type follows the reader that was called, not the content: the foreground reader
    // labels even JPEG bytes as PNG.
    EXPECT_EQ(fg_path((root / "a.bg.jpg").string()).value(), "data:image/png;base64," + b64(jpeg));
    EXPECT_EQ(fg_path((root / "a.fg.png").string()).value(), std::nullopt);
    // Only a missing file turns into null. Any other failure, here a folder in place of a file,
    // stays an error with the OS text.
    EXPECT_EQ(bg_path(root.string()).error(), "Đọc nền hi-res lỗi: Is a directory (os error 21)");
    auto json = (root / "a.json").string();
    EXPECT_EQ(sibling(json, "m.png").value(), "data:image/png;base64," + b64(png));
    EXPECT_EQ(sibling(json, "gone.png").value(), std::nullopt);
    EXPECT_EQ(sibling("a.json", "m.png").value(), std::nullopt);  // no folder
    // This reader gets a folder and a stem and adds ".bg.jpg" itself, so "a" finds a.bg.jpg.
    EXPECT_EQ(read_layout_bg(root.string(), "a").value(), "data:image/jpeg;base64," + b64(jpeg));
    EXPECT_EQ(read_layout_bg(root.string(), "b").value(), std::nullopt);
    // Names that would leave the folder answer nothing.
    write(root / "up.png");
    // With the subfolder in place, "../up.png" would reach a file that exists. The null must
    // therefore come from refusing the name and not from finding nothing.
    fs::create_directories(root / "sub");
    auto inner = (root / "sub" / "x.json").string();
    for (const char* bad : {"../up.png", "..", "", "sub/../m.png", "/etc/passwd"})
        EXPECT_EQ(sibling(inner, bad).value(), std::nullopt) << bad;
    // Again the target is there: "../a" would lead to the a.bg.jpg one level up.
    EXPECT_EQ(read_layout_bg((root / "sub").string(), "../a").value(), std::nullopt);
}

// The page reads only what it was given to list: a library, pack, Mine or store folder. Any
// other file, also one reached through a link or ".." out of such a folder, is refused.
TEST(LayoutReads, OnlyFilesOfServedFoldersAreRead) {
    auto served = fresh_dir("reads-served");
    // A folder beside the served one, never passed to serve_root in this test.
    auto unserved = fresh_dir("reads-unserved");
    serve_root(served);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "fo";
    // Both folders get the same files, so a refusal in the second one cannot be explained by a
    // missing file.
    for (const auto& folder : {served / "cat", unserved}) {
        write(folder / "a.json", R"({"x":1})");
        write(folder / "a.bg.jpg", png);
        write(folder / "m.png", png);
    }
    // By its spelling a path through this link lies under the served root; only resolving the link
    // shows that it ends outside.
    fs::create_directory_symlink(unserved, served / "escape");
    auto answer = [](auto read) { return wait_for_later<ImageAnswer>(read); };
    // Each reader as the page calls it, given the folder its file lies in.
    const std::pair<const char*, std::function<ImageAnswer(const fs::path&)>> readers[] = {
        {"json",
         [](const fs::path& d) -> ImageAnswer {
             // The JSON reader returns a plain string, so its result is rewrapped as an
             // ImageAnswer to fit the table with the others.
             auto text = read_layout_json((d / "a.json").string());
             if (!text) return std::unexpected(text.error());
             return *text;
         }},
        {"bg path",
         [&](const fs::path& d) {
             return answer([&](ImageDone done) { read_layout_bg_path(nullptr, (d / "a.bg.jpg").string(), done); });
         }},
        {"fg path",
         [&](const fs::path& d) {
             return answer([&](ImageDone done) { read_layout_fg_path(nullptr, (d / "m.png").string(), done); });
         }},
        {"sibling",
         [&](const fs::path& d) {
             return answer(
                 [&](ImageDone done) { read_layout_sibling(nullptr, (d / "a.json").string(), "m.png", done); });
         }},
        {"bg", [](const fs::path& d) { return read_layout_bg(d.string(), "a"); }},
    };
    // One folder that may be read, then the same outside folder reached in three ways: through the
    // link, through ".." parts that start inside the served root, and directly.
    const std::pair<fs::path, bool> folders[] = {
        {served / "cat", true},
        {served / "escape", false},
        {served / "cat" / ".." / fs::relative(unserved, served), false},
        {unserved, false},
    };
    for (const auto& [name, read] : readers) {
        for (const auto& [folder, readable] : folders) {
            auto got = read(folder);
            if (readable) {
                ASSERT_TRUE(got) << name << " in " << folder << ": " << got.error();
                // Success alone would also cover the null given for a missing file, so the value
                // is checked as well.
                EXPECT_NE(*got, std::nullopt) << name << " in " << folder;
            } else {
                ASSERT_FALSE(got) << name << " in " << folder << " was read";
                // Only the shared part is searched for, because each reader puts its own words in
                // front of it.
                EXPECT_NE(got.error().find("Không phải mục của thư viện: "), std::string::npos) << got.error();
            }
        }
    }
    EXPECT_EQ(read_layout_json("/etc/passwd").error(), "Đọc layout lỗi: Không phải mục của thư viện: /etc/passwd");
    EXPECT_EQ(answer([](ImageDone done) { read_layout_bg_path(nullptr, "/etc/passwd", done); }).error(),
              "Đọc nền hi-res lỗi: Không phải mục của thư viện: /etc/passwd");
    EXPECT_EQ(answer([](ImageDone done) { read_layout_fg_path(nullptr, "/proc/self/environ", done); }).error(),
              "Đọc overlay hi-res lỗi: Không phải mục của thư viện: /proc/self/environ");
    // The message names the joined path /etc/passwd and not the JSON path passed in: the check
    // applies to the file that would be read.
    EXPECT_EQ(answer([](ImageDone done) { read_layout_sibling(nullptr, "/etc/x.json", "passwd", done); }).error(),
              "Đọc mask lỗi: Không phải mục của thư viện: /etc/passwd");
}

// Layout reads take only regular files within the layout bound; a FIFO never waits.
TEST(LayoutReads, OnlyRegularFilesWithinTheBoundAreRead) {
    auto root = fresh_dir("reads-bounds");
    serve_root(root);
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has none. It
    // must be refused for not being a regular file.
    ASSERT_EQ(::mkfifo((root / "pipe.json").c_str(), 0600), 0);
    write(root / "huge.json", "{}");
    // A layout file holds kilobytes of frames and texts: its bound is far below its pictures'.
    fs::resize_file(root / "huge.json", read_limit::layout_json + 1);
    // huge.json is a single byte over the layout bound, so the size alone is what gets it refused.
    const std::pair<const char*, std::string> cases[] = {
        {"pipe.json", "Đọc layout lỗi: không phải file thường"},
        {"huge.json", "Đọc layout lỗi: vượt giới hạn 16 MiB"},
    };
    for (const auto& [name, error] : cases) {
        auto read =
            testing::without_hanging_on({root / "pipe.json"}, [&] { return read_layout_json((root / name).string()); });
        ASSERT_FALSE(read) << name << " was read";
        EXPECT_EQ(read.error(), error) << name;
    }
}

TEST(LayoutReads, PackCountsBackgroundsInAnyCase) {
    auto root = fresh_dir("pack");
    // Two of the four count: a.bg.jpg and b.BG.JPG. The ".bg.jpeg" spelling does not, nor does
    // d.jpg, which lacks the ".bg" part.
    for (const char* n : {"a.bg.jpg", "b.BG.JPG", "c.bg.jpeg", "d.jpg"}) write(root / n);
    EXPECT_EQ(scan_layout_pack(root.string()).value(), 2u);
    EXPECT_EQ(scan_layout_pack((root / "none").string()).error(),
              "Không mở được thư mục: No such file or directory (os error 2)");
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before being
    // compared with a list.
    std::ranges::sort(out);
    return out;
}

TEST(DeleteItem, RemovesALayoutsOwnFilesOnly) {
    auto root = fresh_dir("delete-layout");
    serve_root(root);
    // Three kinds of reference: a.m1.png goes only because the JSON names it, shared.png is named
    // but lacks the "a." or "a__" start and stays, and a__e3.png already matches the numbered
    // element pattern.
    write(root / "a.json",
          R"({"photoSlots":[{"mask":"a.m1.png"},{"mask":"shared.png"}],"elements":[{"src":"a__e3.png"}]})");
    for (const char* n :
         {"a.bg.jpg", "a.fg.png", "a.thumb.jpg", "a.t0.png", "a.t12.png", "a.text-bg.png", "a__e3.png", "a__e10.png",
          "a.m1.png", "shared.png", "ab.json", "a-2.bg.jpg", "a.psd", "a.tx.png", "a__notes.txt"})
        write(root / n);
    fs::create_directories(root / "a.t1.png");  // a folder is never removed
    auto removed = delete_pack_item((root / "a.json").string());
    ASSERT_TRUE(removed) << removed.error();
    // The ten are a.json, its bg, fg, thumb and text-bg files, a.t0, a.t12, a__e3, a__e10 and
    // a.m1. Being both named and numbered, a__e3.png is still counted once, as the loop visits
    // each folder entry once.
    EXPECT_EQ(*removed, 10u);
    // The survivors mark the edges of the match: "a-2" and "ab" only share the first letter,
    // "a.tx" and "a__notes" have no number, and a.t1.png fits the pattern but is a folder.
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"a-2.bg.jpg", "a.psd", "a.t1.png", "a.tx.png", "a__notes.txt",
                                                        "ab.json", "shared.png"}));
}

TEST(DeleteItem, TypoAndSingleFiles) {
    auto root = fresh_dir("delete-typo");
    serve_root(root);
    // The presence of typos.json makes this a typo folder, which is what turns on the grouped
    // deletion below.
    for (const char* n :
         {"typos.json", "r.preview.png", "r.preview.jpg", "r.deco.png", "r.text.png", "r.base.png", "r.e0.png",
          "r.t4.png", "r.json", "r2.e0.png", "logo.png", "logo.psd", "Wedding.kqmau", "Wedding.album"})
        write(root / n);
    // Cutting the 12 characters of ".preview.png" leaves "r". Both previews, deco, text, base, e0
    // and t4 go, seven in all; r.json is not a typo file and "r2" is another stem.
    EXPECT_EQ(delete_pack_item((root / "r.preview.png").string()).value(), 7u);
    // Any other kind of file goes alone, so logo.psd stays although it shares the stem.
    EXPECT_EQ(delete_pack_item((root / "logo.png").string()).value(), 1u);
    EXPECT_EQ(delete_pack_item((root / "Wedding.kqmau").string()).value(), 1u);
    EXPECT_EQ(names_in(root),
              (std::vector<std::string>{"Wedding.album", "logo.psd", "r.json", "r2.e0.png", "typos.json"}));
    // Outside a typo folder (Mine's typos, an element folder) a preview image is its own item.
    auto mine = fresh_dir("delete-typo-mine");
    serve_root(mine);
    for (const char* n : {"r.preview.png", "r.preview.jpg", "r.deco.png", "r.e0.png"}) write(mine / n);
    // The names are the same as before, but there is no typos.json, so only the preview that was
    // asked for goes.
    EXPECT_EQ(delete_pack_item((mine / "r.preview.png").string()).value(), 1u);
    EXPECT_EQ(names_in(mine), (std::vector<std::string>{"r.deco.png", "r.e0.png", "r.preview.jpg"}));
}

TEST(DeleteItem, RefusesPathsOutsideTheRules) {
    auto root = fresh_dir("delete-bad");
    serve_root(root);
    write(root / "target.png");
    // The link's target is a regular file in a served folder, so the refusal shows that the link
    // itself is what gets examined.
    fs::create_symlink(root / "target.png", root / "link.png");
    // This file exists, so its error comes from the stem: dropping ".jpg" and then ".bg" leaves
    // nothing.
    write(root / ".bg.jpg");
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
    // The errors follow the order of the checks. A trailing slash leaves an empty filename, and
    // the byte \xff is not UTF-8; both are reported before the disk is looked at. "x/.." is
    // refused for its spelling even though target.png exists, and "/" has nothing after the root.
    const std::pair<std::string, std::string> cases[] = {{"relative/a.json", "Bad path"},
                                                         {(root / "pipe.png").string(), "Bad path"},
                                                         {"/dev/zero", "Bad path"},
                                                         {(root / "x" / ".." / "target.png").string(), "Bad path"},
                                                         {(root / "link.png").string(), "Bad path"},
                                                         {(root / "missing.json").string(), "Bad path"},
                                                         {root.string(), "Bad path"},
                                                         {root.string() + "/", "Bad filename"},
                                                         {(root / "bad\xff.png").string(), "Bad filename"},
                                                         {(root / ".bg.jpg").string(), "Empty stem"},
                                                         {"/", "Bad path"}};
    for (const auto& [path, error] : cases) {
        auto result = delete_pack_item(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), error) << path;
    }
    // A refused call must leave the disk as it was. The link is examined without following it, as
    // following would report on its target.
    EXPECT_TRUE(fs::exists(root / "target.png"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root / "link.png")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / "pipe.png")));
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

// Only items of a folder the page listed (or the store's) go: a file elsewhere, also one
// reached through a link out of a listed folder, stays.
TEST(DeleteItem, StaysInsideTheFoldersThePageListed) {
    auto outside = fresh_dir("delete-outside");
    auto listed = fresh_dir("delete-listed");
    serve_root(listed);
    write(outside / "x.png");
    // One level below the served root, to show that its subfolders are covered too.
    write(listed / "cat" / "x.png");
    write(listed / "y.png");
    fs::create_directory_symlink(outside, listed / "escape");
    // The second path starts with the served root, but its folder resolves to the outside one
    // before the check, so it counts as unserved.
    const std::pair<fs::path, bool> cases[] = {
        {outside / "x.png", false},
        {listed / "escape" / "x.png", false},
        {listed / "cat" / "x.png", true},
        {listed / "y.png", true},
    };
    for (const auto& [path, removed] : cases) {
        auto result = delete_pack_item(path.string());
        if (removed) {
            ASSERT_TRUE(result) << path << ": " << result.error();
            EXPECT_EQ(*result, 1u) << path;
        } else {
            ASSERT_FALSE(result) << path;
            // The error repeats the path as the caller wrote it, not the resolved one.
            EXPECT_EQ(result.error(), "Không phải mục của thư viện: " + path.string());
        }
        // A single comparison covers both outcomes: the file is gone exactly when the deletion was
        // expected to succeed.
        EXPECT_EQ(fs::exists(path), !removed) << path;
    }
    EXPECT_TRUE(fs::exists(outside / "x.png"));
}

TEST(LayoutsCommands, RegisteredWithTheirRunModesAndAnswerJson) {
    CommandTable table;
    register_layouts_commands(table);
    // Five commands that return their answer and three store-backed ones that answer later.
    EXPECT_EQ(table.size(), 8u);
    // Reads that can go through the store wait on downloads, so they use the blocking pool.
    const std::pair<const char*, RunOn> modes[] = {
        {"scan_layout_library", RunOn::task},     {"read_layout_json", RunOn::task},
        {"read_layout_bg_path", RunOn::blocking}, {"read_layout_fg_path", RunOn::blocking},
        {"read_layout_sibling", RunOn::blocking}, {"read_layout_bg", RunOn::task},
        {"scan_layout_pack", RunOn::task},        {"delete_pack_item", RunOn::task}};
    for (const auto& [name, run] : modes) {
        const Command* command = table.find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->run, run) << name;
    }
    auto root = fresh_dir("commands");
    write(root / "a.json", "{\"t\":\"ä\"}");
    CommandContext context;
    // Calls the handler directly in this thread, so the run mode checked above has no part in the
    // results.
    auto call = [&](const char* name, Json args) {
        return table.find(name)->handler(Args(name, std::move(args)), context);
    };
    // A folder's items may be read and deleted once the page has listed it.
    EXPECT_FALSE(call("read_layout_json", {{"path", (root / "a.json").string()}}));
    // Nothing has listed this folder yet, so its file may not be deleted even though it exists.
    EXPECT_FALSE(call("delete_pack_item", {{"path", (root / "a.json").string()}}));
    // The page may name any folder, but only one the user chose is listed and served.
    const kalemo::testing::ScopedConfigHome config(fresh_dir("config"));
    // The grant is checked before the scan, so the error is about the choice of folder and not
    // about its content.
    EXPECT_EQ(call("scan_layout_library", {{"root", root.string()}}).error(),
              "Thư mục chưa được chọn trong hộp chọn thư mục: " + root.string());
    // The scan that was refused must not have served the folder as a side effect.
    EXPECT_FALSE(call("delete_pack_item", {{"path", (root / "a.json").string()}}));
    EXPECT_TRUE(fs::exists(root / "a.json"));
    // Recording the choice is the only change before the same scan call succeeds.
    record_chosen_folder(root);
    // Starts with an object inside the array, so at least one item was listed. This call also
    // serves the root for the read and the deletion that follow.
    EXPECT_EQ(call("scan_layout_library", {{"root", root.string()}})->text.substr(0, 2), "[{");
    // The file's text travels as a JSON string, so its quotes arrive escaped while the ä stays
    // plain UTF-8.
    EXPECT_EQ(call("read_layout_json", {{"path", (root / "a.json").string()}})->text, R"("{\"t\":\"ä\"}")");
    // A read that may go through the store answers later; from the disk, before it returns.
    struct Kept : Reply {
        // Empty until one of the two functions below is called, which separates no answer yet from
        // an answer that is an error.
        std::optional<CommandResult> got;
        void resolve(JsonText value) override { got = std::move(value); }
        void reject(std::string message) override { got = std::unexpected(std::move(message)); }
    };
    // Shared, so the test can still look at the result after handing the reply over to Answer.
    auto kept = std::make_shared<Kept>();
    table.find("read_layout_sibling")
        ->answer_later(Args("read_layout_sibling", {{"path", (root / "a.json").string()}, {"name", "none.png"}}),
                       context, Answer(kept));
    // Checked straight after the call with no waiting: with the file's folder on disk, the answer
    // must have arrived before answer_later returned.
    ASSERT_TRUE(kept->got);
    // A sibling that does not exist is a successful answer, written as JSON null.
    EXPECT_EQ((*kept->got)->text, "null");
    // The same call that was refused twice now works, and the number of removed files is the
    // reply.
    EXPECT_EQ(call("delete_pack_item", {{"path", (root / "a.json").string()}})->text, "1");
    // The folder itself is still there and granted, so the scan gives an empty list and no error.
    EXPECT_EQ(call("scan_layout_library", {{"root", root.string()}})->text, "[]");
    // A missing argument is reported with the names of the parameter and the command, before any
    // folder is read.
    EXPECT_EQ(call("read_layout_bg", {{"folder", root.string()}}).error(),
              "Tham số `name` của lệnh `read_layout_bg` không hợp lệ: thiếu tham số bắt buộc này");
}

}  // namespace
}  // namespace kalemo::layouts
