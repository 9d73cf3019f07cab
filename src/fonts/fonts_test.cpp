/*
 * Checks font description, folder scans with their cache, and font loading against real files in
 * new test folders. The made fonts are DejaVu Sans with its name table, and at times its character
 * map, replaced, so a test sets what FreeType will find. The tests built on FontFolder change
 * something between two scans and read the parsed count to tell reused entries from files opened
 * again. The load tests first register a folder as served, since load_fonts refuses paths outside
 * such folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/font_info.hpp"
#include "fonts/index_file.hpp"
#include "fonts/load.hpp"
#include "fonts/scan.hpp"
#include "fonts/test_sfnt.hpp"
#include "lib/root_grants.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/served_roots.hpp"
#include "support/config_home.hpp"
#include "support/test_dir.hpp"

namespace kalemo::fonts {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::NameRecord;

// A character map of exactly these twelve letters is enough for covers_vietnamese, and taking out
// the first or the last makes the answer false. A letter added to the set the code checks has to
// be added here too.
const std::vector<char32_t> vietnamese = {0x00C1, 0x00C0, 0x00C3, 0x1EA2, 0x1EA0, 0x01A1,
                                          0x01B0, 0x1EBF, 0x1ED1, 0x1EEF, 0x1EC7, 0x0111};

// DejaVu Sans with the given name table and, when asked, a character map of exactly these code points.
Bytes made_font(const std::vector<NameRecord>& names, const std::vector<char32_t>* cmap = nullptr) {
    // Tables are swapped in a parsed copy and the file is written anew, so the font keeps DejaVu's
    // glyphs and FreeType can open it. Without `cmap` the character map of DejaVu stays as well,
    // and only the names are the test's own.
    auto base = testing::read_sfnt(testing::installed_font("DejaVuSans.ttf"));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Bytes does not allow.
    EXPECT_FALSE(base.tables.empty()) << "DejaVuSans.ttf (fonts-dejavu-core) is not installed";
    base.tables["name"] = testing::name_table(names);
    if (cmap) base.tables["cmap"] = testing::cmap_table(*cmap);
    return testing::write_sfnt(base);
}

// A record holds platform, encoding, language, name id and text. Platform 3 with encoding 1 is
// Windows Unicode, 0x409 is US English, id 1 is the family and id 6 the PostScript name, so this
// font answers both names without falling back to its file's stem.
Bytes named_font(const std::u16string& family, const std::u16string& postscript) {
    return made_font({{3, 1, 0x409, 1, family}, {3, 1, 0x409, 6, postscript}});
}

Bytes installed(const std::string& name) {
    auto path = testing::installed_font(name);
    EXPECT_FALSE(path.empty()) << name << " is not installed (scripts/install-deps.sh)";
    auto bytes = read_file_bytes(path);
    return bytes ? *bytes : Bytes{};
}

std::vector<std::string> families(const std::vector<ScannedFont>& fonts) {
    std::vector<std::string> out;
    for (const auto& f : fonts) out.push_back(f.family);
    return out;
}

// A file put in place of another by renaming has a different inode, which shows a rewrite even
// when the text is the same; a write into the existing file would keep the number. 0 stands for a
// path that stat cannot answer.
ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FontInfo, NamesComeFromTheFirstMatchingRecordElseTheStem) {
    struct Case {
        const char* what;
        std::vector<NameRecord> records;
        const char* family;
        const char* postscript;
    };
    // Two cases pin the search order. With a Macintosh record before a Windows one, the first is
    // passed over and the family is "Win". With an empty Windows record before a named one, the
    // search ends at the empty record, so the family is the stem "probe" and not "Later".
    const Case cases[] = {
        {"windows records",
         {{3, 1, 0x409, 1, u"Kalemo Sans"}, {3, 1, 0x409, 6, u"KalemoSans-Regular"}},
         "Kalemo Sans",
         "KalemoSans-Regular"},
        {"unicode platform, any encoding", {{0, 4, 0, 1, u"Ưu Tiên"}, {0, 3, 0, 6, u"UuTien"}}, "Ưu Tiên", "UuTien"},
        {"windows symbol encoding", {{3, 0, 0x409, 1, u"Symbolic"}}, "Symbolic", "probe"},
        {"macintosh only", {{1, 0, 0, 1, u"Mac Family"}, {1, 0, 0, 6, u"MacPS"}}, "probe", "probe"},
        {"first match empty, later one named", {{3, 1, 0x409, 1, u""}, {3, 1, 0x40C, 1, u"Later"}}, "probe", "probe"},
        {"macintosh before windows", {{1, 0, 0, 1, u"Mac"}, {3, 1, 0x409, 1, u"Win"}}, "Win", "probe"},
        {"windows encoding 10 is not a name encoding", {{3, 10, 0x409, 1, u"Wide"}}, "probe", "probe"},
    };
    const fs::path dir = kalemo::testing::fresh_test_dir();
    for (const auto& c : cases) {
        const fs::path file = dir / "probe.ttf";
        testing::write_bytes(file, made_font(c.records));
        auto info = font_face_info(file);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->family, c.family) << c.what;
        EXPECT_EQ(info->postscript, c.postscript) << c.what;
        EXPECT_EQ(info->path, file.string()) << c.what;
    }
}

TEST(FontInfo, VietnameseNeedsEveryLetterOfTheTestSet) {
    struct Case {
        const char* what;
        std::vector<char32_t> map;
        bool expected;
    };
    // Erases from a copy; the shared list has to stay whole for the other cases and tests.
    auto without = [](char32_t c) {
        auto set = vietnamese;
        std::erase(set, c);
        return set;
    };
    const Case cases[] = {
        {"all twelve", vietnamese, true},
        {"no U+0111", without(0x0111), false},
        {"no U+00C1 (the first)", without(0x00C1), false},
        {"Latin only", {'A', 'B', 0x00C1, 0x00C0}, false},
    };
    const fs::path dir = kalemo::testing::fresh_test_dir();
    for (const auto& c : cases) {
        const fs::path file = dir / "cover.ttf";
        // The map replaces DejaVu's own, which could otherwise supply the letter a case leaves
        // out.
        testing::write_bytes(file, made_font({{3, 1, 0x409, 1, u"Cover"}}, &c.map));
        auto info = font_face_info(file);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->hasVietnamese, c.expected) << c.what;
    }
}

TEST(FontInfo, DamagedFilesAndOtherFilesDescribeNothing) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    Bytes good = named_font(u"Whole", u"Whole");
    // The first 200 bytes still begin as a font does, so the file is refused for what is lost
    // behind them. missing.ttf is never written; a failed open and a failed parse give the same
    // empty answer.
    testing::write_bytes(dir / "cut.ttf", Bytes(good.begin(), good.begin() + 200));
    testing::write_bytes(dir / "text.ttf", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(font_face_info(dir / "cut.ttf"));
    EXPECT_FALSE(font_face_info(dir / "text.ttf"));
    EXPECT_FALSE(font_face_info(dir / "missing.ttf"));
}

TEST(FontInfo, FontFilesAreTtfOtfAndTtcInAnyCase) {
    // Only the last extension counts, so "a.ttf.bak" is out. ".ttf" is out because std::filesystem
    // takes a name with only a leading dot as a stem without extension, and "ttf" has no dot at
    // all.
    const std::pair<const char*, bool> cases[] = {
        {"a.ttf", true},      {"a.OTF", true}, {"a.TtC", true}, {"a.woff", false}, {"a.woff2", false},
        {"a.ttf.bak", false}, {"ttf", false},  {".ttf", false}, {"a.tt", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_font_file(name), expected) << name;
}

// The folder every scan test starts from: TrueType, OpenType, a collection, a damaged
// file and a nested file, beside files that are not scanned.
struct FontFolder {
    fs::path root = kalemo::testing::fresh_test_dir("fonts");
    fs::path data = kalemo::testing::fresh_test_dir("data");

    // Five files count as fonts: sans.ttf, garamond.otf, pair.ttc, broken.ttf and NESTED.TTF. Four
    // of them give a description, and these two numbers return throughout the scan tests. web.woff
    // holds a good font, so its extension alone keeps it out.
    FontFolder() {
        testing::write_bytes(root / "sans.ttf", named_font(u"Kalemo Sans", u"KalemoSans"));
        testing::write_bytes(root / "garamond.otf", installed("EBGaramond12-Regular.otf"));
        testing::write_bytes(root / "pair.ttc", testing::collection({named_font(u"First Face", u"FirstFace"),
                                                                     named_font(u"Second Face", u"SecondFace")}));
        Bytes good = named_font(u"Broken", u"Broken");
        testing::write_bytes(root / "broken.ttf", Bytes(good.begin(), good.begin() + good.size() / 3));
        testing::write_bytes(root / "sub" / "deeper" / "NESTED.TTF", named_font(u"Nested", u"Nested"));
        testing::write_bytes(root / "web.woff", named_font(u"Web", u"Web"));
        testing::write_bytes(root / "readme.txt", Bytes{'x'});
    }
    // Calls scan_folder and not scan_font_folder, which also asks whether the user chose the
    // folder.
    std::expected<FolderScan, std::string> scan() const { return scan_folder(root.string(), data); }
};

TEST(FontScan, DescribesEveryFontFileInWalkOrderAndCountsTheDamagedOne) {
    FontFolder folder;
    auto scan = folder.scan();
    ASSERT_TRUE(scan) << scan.error();
    EXPECT_EQ(families(scan->fonts),
              (std::vector<std::string>{"EB Garamond 12", "First Face", "Kalemo Sans", "Nested"}));
    EXPECT_EQ(scan->found, 5u);
    EXPECT_EQ(scan->parsed, 5u);
    EXPECT_EQ(scan->fonts[1].path, (folder.root / "pair.ttc").string());
    EXPECT_EQ(scan->fonts[2].postscript, "KalemoSans");
    EXPECT_EQ(scan->fonts[3].path, (folder.root / "sub" / "deeper" / "NESTED.TTF").string());

    auto text = read_file_text(folder.root / ".font_index.json");
    ASSERT_TRUE(text);
    // `count` is the number of font files found, 5 with the damaged one, and not the length of
    // `fonts`, which is 4.
    EXPECT_TRUE(text->starts_with(R"({"count":5,"fonts":[{"family":"EB Garamond 12","postscript":)")) << *text;
    // The first blank in the whole text must be the one after "EB", two characters into the first
    // family name, so nothing before it is padded or broken over lines.
    EXPECT_EQ(text->find_first_of(" \n"), text->find("EB Garamond 12") + 2) << "compact, one line";
    auto index = parse_index(*text);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->files.size(), 5u);
    // The damaged file has to stand in `files` with `described` false; this entry is what spares
    // the next scan from parsing it.
    const auto broken = std::ranges::find(index->files, (folder.root / "broken.ttf").string(), &IndexedFile::path);
    ASSERT_NE(broken, index->files.end());
    EXPECT_FALSE(broken->described);
}

TEST(FontScan, AnUnchangedFolderParsesNothingNotEvenTheDamagedFileAndIsNotRewritten) {
    FontFolder folder;
    auto first = folder.scan();
    ASSERT_TRUE(first);
    const fs::path cache = folder.root / ".font_index.json";
    const ino_t written = inode_of(cache);
    auto again = folder.scan();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->parsed, 0u);
    EXPECT_EQ(families(again->fonts), families(first->fonts));
    EXPECT_EQ(inode_of(cache), written) << "the cache was written again";
}

TEST(FontScan, AChangedFileInvalidatesOnlyItsOwnEntry) {
    struct Case {
        const char* what;
        void (*change)(const fs::path& root);
        std::vector<std::string> families;
        std::size_t parsed;
    };
    // A renamed file keeps its size and time but is looked up by path, so it is parsed once under
    // its new name. A removed file costs no parse; its entry is just not carried over. A truncated
    // file is parsed once, fails and leaves `fonts`.
    const Case cases[] = {
        {"replaced by another font of the same count",
         [](const fs::path& root) { testing::write_bytes(root / "sans.ttf", named_font(u"Other Sans", u"OtherSans")); },
         {"EB Garamond 12", "First Face", "Other Sans", "Nested"},
         1},
        {"renamed",
         [](const fs::path& root) { fs::rename(root / "sans.ttf", root / "renamed.ttf"); },
         {"EB Garamond 12", "First Face", "Kalemo Sans", "Nested"},
         1},
        {"damaged file repaired",
         [](const fs::path& root) { testing::write_bytes(root / "broken.ttf", named_font(u"Broken", u"Broken")); },
         {"Broken", "EB Garamond 12", "First Face", "Kalemo Sans", "Nested"},
         1},
        {"good file truncated",
         [](const fs::path& root) { fs::resize_file(root / "sans.ttf", 100); },
         {"EB Garamond 12", "First Face", "Nested"},
         1},
        {"only its time changed",
         [](const fs::path& root) {
             // The time moves back, not forward: stamps are compared for equality, so a file older
             // than the remembered one is parsed again as well.
             fs::last_write_time(root / "garamond.otf",
                                 fs::last_write_time(root / "garamond.otf") - std::chrono::hours(24));
         },
         {"EB Garamond 12", "First Face", "Kalemo Sans", "Nested"},
         1},
        {"one added",
         [](const fs::path& root) { testing::write_bytes(root / "added.otf", named_font(u"Added", u"Added")); },
         {"Added", "EB Garamond 12", "First Face", "Kalemo Sans", "Nested"},
         1},
        {"one removed",
         [](const fs::path& root) { fs::remove(root / "pair.ttc"); },
         {"EB Garamond 12", "Kalemo Sans", "Nested"},
         0},
    };
    for (const auto& c : cases) {
        FontFolder folder;
        ASSERT_TRUE(folder.scan());
        c.change(folder.root);
        auto scan = folder.scan();
        ASSERT_TRUE(scan) << c.what;
        EXPECT_EQ(families(scan->fonts), c.families) << c.what;
        EXPECT_EQ(scan->parsed, c.parsed) << c.what;
        // What the cache now says is what a fresh scan of the files finds.
        fs::remove(folder.root / ".font_index.json");
        // With the folder's own cache gone nothing is remembered, since write_index stops at the
        // first location that takes the text and left none under the data folder. The scan after
        // this one reads the file written here and parses nothing.
        auto fresh = folder.scan();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(to_json(scan->fonts), to_json(fresh->fonts)) << c.what;
        auto warm = folder.scan();
        EXPECT_EQ(warm->parsed, 0u) << c.what;
    }
}

TEST(FontScan, ACacheThatDoesNotMatchItsFilesIsNotBelieved) {
    FontFolder folder;
    ASSERT_TRUE(folder.scan());
    const fs::path cache = folder.root / ".font_index.json";
    auto index = parse_index(*read_file_text(cache));
    ASSERT_TRUE(index);
    // Same count and stamps, but the description of a file stands under another path.
    for (auto& font : index->fonts) font.path += ".old";
    // read_known_files passes over an entry marked described whose path has no font, so four
    // entries are dropped. broken.ttf is marked as not described and needs no font, so it stays
    // known and the count below is 4, not 5.
    ASSERT_TRUE(atomic_write(cache, serialize_index(*index)));
    auto scan = folder.scan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->parsed, 4u) << "the four described files";
    for (const auto& font : scan->fonts) EXPECT_FALSE(font.path.ends_with(".old"));

    // Text that is no JSON, a record without `files`, and a whole record with something after it.
    // None gives a usable entry, so even the damaged file is parsed again: 5 parses, 4 fonts. A
    // `count` of 5 matches the folder and still proves nothing by itself.
    for (const char* text : {"not json", R"({"count":5,"fonts":[]})", R"({"count":5,"fonts":[],"files":[]} x)"}) {
        ASSERT_TRUE(atomic_write(cache, std::string(text)));
        auto rescan = folder.scan();
        ASSERT_TRUE(rescan) << text;
        EXPECT_EQ(rescan->parsed, 5u) << text;
        EXPECT_EQ(rescan->fonts.size(), 4u) << text;
    }
}

TEST(FontScan, AFolderThatCannotHoldItsCacheKeepsItUnderTheDataFolder) {
    FontFolder folder;
    // A directory in place of the cache file: it can be neither read nor replaced, even by root.
    fs::create_directory(folder.root / ".font_index.json");
    auto first = folder.scan();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fonts.size(), 4u);
    const auto kept = index_file_locations(folder.root, folder.data).at(1);
    EXPECT_EQ(kept.parent_path(), folder.data / "font-index");
    // The stem is the first 20 characters of the hex SHA-256 of the folder's path.
    EXPECT_EQ(kept.stem().string().size(), 20u);
    EXPECT_TRUE(fs::is_regular_file(kept));
    auto again = folder.scan();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->parsed, 0u);
    EXPECT_EQ(to_json(again->fonts), to_json(first->fonts));
}

// A folder of another owner (a system folder scanned as root) gets no file of the program's;
// its index is kept under the data folder and read from there.
TEST(FontScan, OnlyAFolderOfTheUsersOwnGetsItsCacheFile) {
    // Root could write into the folder whoever owns it, so what keeps the cache file out in the
    // second case is the owner and not a permission.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another owner needs root";
    struct Case {
        bool own;
        bool file_in_folder;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        FontFolder folder;
        if (!c.own) {
            // 4242 need not be an account on the machine; it only has to differ from the effective
            // user, 0 here.
            ASSERT_EQ(::chown(folder.root.c_str(), 4242, 4242), 0);
        }
        auto first = folder.scan();
        ASSERT_TRUE(first);
        EXPECT_EQ(fs::exists(folder.root / ".font_index.json"), c.file_in_folder) << c.own;
        // Just one of the two places holds the index, and the second scan must find it there, with
        // 0 parses in both cases.
        EXPECT_EQ(fs::exists(index_file_locations(folder.root, folder.data).at(1)), !c.file_in_folder) << c.own;
        auto again = folder.scan();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->parsed, 0u) << c.own;
    }
}

TEST(FontScan, AFolderThatCannotBeReadIsSkipped) {
    FontFolder folder;
    const fs::path locked = folder.root / "sub";
    fs::permissions(locked, fs::perms::none);
    // Mode bits do not stop root, so whether the folder is really closed is asked of the system
    // and not taken from the mode.
    const bool readable = ::access(locked.c_str(), R_OK | X_OK) == 0;
    auto scan = folder.scan();
    // Opened again before a check can leave the test, so that the folder can be deleted
    // afterwards.
    fs::permissions(locked, fs::perms::owner_all);
    if (readable) GTEST_SKIP() << "this user reads folders without permission (root)";
    ASSERT_TRUE(scan);
    EXPECT_EQ(families(scan->fonts), (std::vector<std::string>{"EB Garamond 12", "First Face", "Kalemo Sans"}));
}

TEST(FontScan, LinksAreNotFollowedButALinkedRootIsAFolder) {
    FontFolder folder;
    const fs::path outside = kalemo::testing::fresh_test_dir("outside");
    testing::write_bytes(outside / "far.ttf", named_font(u"Far", u"Far"));
    fs::create_directory_symlink(outside, folder.root / "linked-dir");
    fs::create_symlink(outside / "far.ttf", folder.root / "linked.ttf");
    auto scan = folder.scan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->found, 5u);

    // The link needs a name that does not exist yet, so it goes inside a new folder instead of
    // taking that folder's path.
    const fs::path alias = kalemo::testing::fresh_test_dir("alias") / "fonts";
    fs::create_directory_symlink(outside, alias);
    auto through = scan_folder(alias.string(), folder.data);
    ASSERT_TRUE(through);
    EXPECT_EQ(families(through->fonts), std::vector<std::string>{"Far"});
}

TEST(FontScan, AnEmptyFolderAnswersNothingAndLeavesAnEmptyCache) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    // Without a data folder index_file_locations gives one place only, so the text read below can
    // come from nowhere else.
    auto scan = scan_folder(dir.string(), std::nullopt);
    ASSERT_TRUE(scan);
    EXPECT_TRUE(scan->fonts.empty());
    auto text = read_file_text(dir / ".font_index.json");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with(R"({"count":0,"fonts":[])")) << *text;
}

TEST(FontScan, APathThatIsNotAFolderFails) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    testing::write_bytes(dir / "a.ttf", Bytes{'x'});
    // No choice of a folder is recorded here, so the message tells which check comes first: a path
    // that is no folder is refused as that and not as one the user never chose. For the empty path
    // the message ends after the colon and its space.
    for (const std::string& path : {(dir / "a.ttf").string(), (dir / "missing").string(), std::string()}) {
        auto scan = scan_font_folder(path);
        ASSERT_FALSE(scan) << path;
        EXPECT_EQ(scan.error(), "Không phải thư mục: " + path);
    }
}

TEST(LoadFonts, AnswersEachFileAsADataUriWithItsNames) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    const Bytes sans = made_font({{3, 1, 0x409, 1, u"Load Sans"}, {3, 1, 0x409, 6, u"LoadSans-Bold"}}, &vietnamese);
    const Bytes pair = testing::collection({named_font(u"First Face", u"FirstFace")});
    const Bytes garamond = installed("EBGaramond12-Regular.otf");
    Bytes cut(sans.begin(), sans.begin() + 300);
    // A WOFF2 header (tag, flavour, length, one table, reserved 0) with nothing after it.
    Bytes web = {'w', 'O', 'F', '2', 0, 1, 0, 0, 0, 0, 0, 48, 0, 1, 0, 0};
    web.resize(48, 0);
    testing::write_bytes(dir / "sans.ttf", sans);
    testing::write_bytes(dir / "garamond.OTF", garamond);
    testing::write_bytes(dir / "pair.ttc", pair);
    testing::write_bytes(dir / "A.WOFF2", web);
    testing::write_bytes(dir / "cut.ttf", cut);
    testing::write_bytes(dir / "plain", web);
    // Takes the place of a scan: without a served folder load_fonts refuses the paths before
    // reading them.
    serve_root(dir);

    struct Case {
        const char* name;
        const Bytes& bytes;
        const char* family;
        const char* postscript;
        bool vietnamese;
        const char* mime;
    };
    // Names are read from the font only for ttf and otf, so pair.ttc answers "pair" here although
    // a scan would call it "First Face". The extension is matched in any letter case, and "plain"
    // has none, so it gets the fallback font/ttf although its bytes are WOFF2.
    const Case cases[] = {
        {"sans.ttf", sans, "Load Sans", "LoadSans-Bold", true, "font/ttf"},
        {"garamond.OTF", garamond, "EB Garamond 12", "EBGaramond12-Regular", true, "font/otf"},
        {"pair.ttc", pair, "pair", "pair", false, "font/ttf"},  // collections are not parsed here
        {"A.WOFF2", web, "A", "A", false, "font/woff2"},
        {"cut.ttf", cut, "cut", "cut", false, "font/ttf"},  // read but not a font: still answered
        {"plain", web, "plain", "plain", false, "font/ttf"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) paths.push_back((dir / c.name).string());
    auto loaded = load_fonts(paths);
    ASSERT_TRUE(loaded) << loaded.error();
    // Answers are matched to paths by position, so the sizes must agree before the loop indexes
    // both.
    ASSERT_EQ(loaded->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& f = (*loaded)[i];
        EXPECT_EQ(f.family, c.family) << c.name;
        EXPECT_EQ(f.postscript, c.postscript) << c.name;
        EXPECT_EQ(f.hasVietnamese, c.vietnamese) << c.name;
        EXPECT_EQ(f.file, c.name);
        EXPECT_EQ(f.dataUri, data_uri(c.mime, c.bytes)) << c.name;
    }
}

TEST(LoadFonts, OneUnreadableFileFailsTheCallWithItsPath) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    testing::write_bytes(dir / "a.ttf", named_font(u"A", u"A"));
    testing::write_bytes(dir / "c.ttf", named_font(u"C", u"C"));
    serve_root(dir);
    const std::string missing = (dir / "b.ttf").string();
    // The missing file stands between two good ones: the font loaded before it is dropped with the
    // error. It lies in the served folder, so what fails is the read and not the check of the
    // folder.
    auto loaded = load_fonts({(dir / "a.ttf").string(), missing, (dir / "c.ttf").string()});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), missing + ": No such file or directory (os error 2)");
    auto none = load_fonts({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// One call answers a bounded number of fonts and bytes: every font goes back in the answer.
TEST(LoadFonts, OneCallIsBoundInFontsAndBytes) {
    const fs::path dir = kalemo::testing::fresh_test_dir();
    const auto font = named_font(u"A", u"A");
    testing::write_bytes(dir / "a.ttf", font);
    serve_root(dir);
    const std::string a = (dir / "a.ttf").string();
    struct Case {
        std::size_t count;
        LoadBounds bounds;
        std::string failure;  // empty: loaded
    };
    // 64 fonts pass and 65 do not. In bytes, three fonts fill a bound of three sizes exactly and
    // pass, because only a sum above the bound is refused; the fourth goes over it. One path is
    // repeated, and each repetition counts again.
    const Case cases[] = {
        {64, {}, ""},
        {65, {}, "Quá nhiều phông trong một lần tải: 65, tối đa 64"},
        {100'000, {}, "Quá nhiều phông trong một lần tải: 100000, tối đa 64"},
        {3, {8, 3 * font.size()}, ""},
        {4,
         {8, 3 * font.size()},
         a + ": các phông của một lần tải vượt giới hạn " + std::to_string(3 * font.size()) + " byte"},
    };
    for (const Case& c : cases) {
        auto loaded = load_fonts(std::vector<std::string>(c.count, a), c.bounds);
        if (c.failure.empty()) {
            ASSERT_TRUE(loaded) << c.count << ": " << loaded.error();
            EXPECT_EQ(loaded->size(), c.count);
        } else {
            ASSERT_FALSE(loaded) << c.count;
            EXPECT_EQ(loaded.error(), c.failure);
        }
    }
}

// Fonts are loaded only from the folders a scan listed them in: a file elsewhere, one reached
// through a link or "..", and a system file are refused, each naming the path it was given.
TEST(LoadFonts, OnlyFilesOfScannedFoldersAreLoaded) {
    // Folders served by earlier tests in the same process would stay served, so they are dropped
    // before the first refusal is expected.
    forget_served_roots();
    const fs::path scanned = kalemo::testing::fresh_test_dir("scanned");
    const fs::path other = kalemo::testing::fresh_test_dir("other");
    testing::write_bytes(scanned / "sub" / "a.ttf", named_font(u"A", u"A"));
    testing::write_bytes(other / "b.ttf", named_font(u"B", u"B"));
    fs::create_directory_symlink(other, scanned / "escape");
    fs::create_symlink(other / "b.ttf", scanned / "b.ttf");
    const std::string listed = (scanned / "sub" / "a.ttf").string();
    ASSERT_FALSE(load_fonts({listed})) << "loaded before its folder was scanned";
    // A folder the user never chose is not scanned, so nothing of it is served.
    const kalemo::testing::ScopedConfigHome config(kalemo::testing::fresh_test_dir("config"));
    auto unchosen = scan_font_folder(scanned.string());
    ASSERT_FALSE(unchosen) << "a folder the user never chose was scanned";
    EXPECT_EQ(unchosen.error(), "Thư mục chưa được chọn trong hộp chọn thư mục: " + scanned.string());
    ASSERT_FALSE(load_fonts({listed})) << "loaded after a refused scan";
    // This record is all that changes between the refused scan and the one below.
    record_chosen_folder(scanned);

    auto scan = scan_font_folder(scanned.string());
    ASSERT_TRUE(scan) << scan.error();
    ASSERT_EQ(families(*scan), std::vector<std::string>{"A"});
    auto loaded = load_fonts({listed});
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->at(0).family, "A");

    for (const std::string& path :
         {(other / "b.ttf").string(), (scanned / "escape" / "b.ttf").string(), (scanned / "b.ttf").string(),
          (scanned / "sub" / ".." / ".." / other.filename() / "b.ttf").string(), std::string("/etc/shadow"),
          std::string("/proc/self/environ")}) {
        // `listed` loads by itself, so the refusal comes from the second path. Three of these
        // start with the text of the scanned folder, so comparing only the beginning of a path
        // would let them in. The error quotes the path as given and not where it leads.
        auto refused = load_fonts({listed, path});
        ASSERT_FALSE(refused) << path << " was loaded";
        EXPECT_EQ(refused.error(), "Không phải mục của thư viện: " + path);
    }
}

}  // namespace
}  // namespace kalemo::fonts
