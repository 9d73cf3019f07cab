/*
 * Pins down what write_user_element accepts, what it answers and what it leaves on disk, down to
 * the exact error texts. The tests use real folders and several look at the disk after a refusal,
 * so a check that runs only after the folder is made fails them even when its message is right.
 * The last test plants leftover temporary files and needs one ended and one running process,
 * because the process id in a file's name decides whether it may go.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "export/writes.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/os_error.hpp"
#include "lib/root_grants.hpp"
#include "support/config_home.hpp"
#include "support/ended_process.hpp"
#include "support/test_dir.hpp"

namespace kalemo::exporting {
namespace {

namespace fs = std::filesystem;
using testing::fresh_test_dir;
using testing::write_test_file;

std::string b64(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// The PNG signature followed by text that is no picture: its acceptance shows that the writer does
// not decode the image.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Sorted because directory iteration has no fixed order. Temporary files are listed too, so a
// leftover shows.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(WriteUserElement, BadBase64IsRefusedWithTheDecodersText) {
    const fs::path dir = fresh_test_dir() / "element";
    // Offsets count from 0 in the base64 text, and symbols are given as byte values: `!` is 33 at
    // offset 4. In "Zh==" the `h` stands for 33, whose low four bits belong to no byte and must be
    // zero; `g`, 32, would pass. The last case has padding before the end.
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v!A==", "Invalid symbol 33, offset 4."},
        {"Zg", "Invalid input length: 2"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
    };
    for (const auto& [text, message] : cases) {
        auto answer = write_user_element(dir.string(), "a.png", text);
        ASSERT_FALSE(answer) << text;
        EXPECT_EQ(answer.error(), std::string("a.png: ") + message);
    }
    // Decoding comes before the folder is made, so none of the refused calls may have created it.
    EXPECT_FALSE(fs::exists(dir));
}

TEST(WriteUserElement, AReadOnlyFolderFailsWithTheSystemsTextAndLeavesNoFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path dir = fresh_test_dir() / "locked";
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0555);
    // The target is a missing subfolder, so making the folder is what fails, before any image file
    // is opened.
    auto element = write_user_element((dir / "element").string(), "a.png", b64(png));
    ::chmod(dir.c_str(), 0755);
    // The mode is restored before this line because a failed ASSERT leaves the test at once and
    // would leave a locked folder behind.
    ASSERT_FALSE(element);
    EXPECT_EQ(element.error(), "Tạo thư mục lỗi: " + os_error_text(EACCES));
    EXPECT_TRUE(folder_names(dir).empty());
}

TEST(WriteUserElement, AFileInTheWayOfTheFolderFails) {
    const fs::path base = fresh_test_dir();
    write_test_file(base / "file", "x");
    EXPECT_EQ(write_user_element((base / "file" / "element").string(), "a.png", b64(png)).error(),
              "Tạo thư mục lỗi: " + os_error_text(ENOTDIR));
}

TEST(WriteUserElement, ChecksTheRequestBeforeTouchingTheDisk) {
    const fs::path base = fresh_test_dir();
    struct Case {
        std::string dir, name;
        bool ok;
    };
    // The last folder must be `element` in any letter case, with a trailing slash allowed. The
    // name must end in .png, also in any case, and hold no slash of either kind, no line break and
    // no two dots in a row, even where they are not a path part of their own.
    const Case cases[] = {
        {(base / "lib" / "Element").string(), "a.png", true},
        {(base / "lib" / "ELEMENT").string() + "/", "a.PNG", true},
        {(base / "lib" / "elements").string(), "a.png", false},
        {(base / "lib" / "element" / "..").string(), "a.png", false},
        {(base / "lib" / "element").string(), "sub/a.png", false},
        {(base / "lib" / "element").string(), "a\\b.png", false},
        {(base / "lib" / "element").string(), "..a.png", false},
        {(base / "lib" / "element").string(), "a..png", false},
        {(base / "lib" / "element").string(), "a.jpg", false},
        {(base / "lib" / "element").string(), "line\nbreak.png", false},
    };
    for (const auto& c : cases) {
        auto answer = write_user_element(c.dir, c.name, b64(png));
        if (c.ok) {
            ASSERT_TRUE(answer) << c.dir << " " << c.name << ": " << answer.error();
            // Each accepted case writes into a folder of its own, so the name comes back without a
            // number.
            EXPECT_EQ(fs::path(*answer).filename(), c.name);
            EXPECT_EQ(read_file_text(*answer).value(), png);
        } else {
            ASSERT_FALSE(answer) << c.dir << " " << c.name;
            EXPECT_EQ(answer.error(), "Đường dẫn element không hợp lệ") << c.dir << " " << c.name;
        }
    }
    const fs::path element = base / "new" / "element";
    // Both decode as base64 without error, so the PNG check is what refuses them, empty data
    // included.
    for (const std::string& data : {std::string("\xFF\xD8\xFF\xE0jpeg"), std::string()}) {
        EXPECT_EQ(write_user_element(element.string(), "a.png", b64(data)).error(), "Không phải ảnh PNG");
    }
    // Neither symbol is valid base64, yet the length is reported: it is checked first.
    EXPECT_EQ(write_user_element(element.string(), "a.png", "@@").error(), "a.png: Invalid input length: 2");
    // Looks at the parent, since making the folder would have made its missing parents as well.
    EXPECT_FALSE(fs::exists(base / "new"));
}

TEST(WriteUserElement, NeverReplacesAFile) {
    const fs::path dir = fresh_test_dir() / "element";
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i) answers.push_back(write_user_element(dir.string(), "Hoa.png", b64(png)).value());
    EXPECT_EQ(answers, (std::vector<std::string>{(dir / "Hoa.png").string(), (dir / "Hoa (2).png").string(),
                                                 (dir / "Hoa (3).png").string()}));
    // Only an exact match counts as taken, so on a case-sensitive file system this spelling is
    // free and gets no number.
    EXPECT_EQ(write_user_element(dir.string(), "Hoa.PNG", b64(png)).value(), (dir / "Hoa.PNG").string());

    const fs::path full = fresh_test_dir("full") / "element";
    write_test_file(full / "Hoa.png", "1");
    // With Hoa.png itself this takes each name the writer may try, up to (999), so the next write
    // has to give up.
    for (int k = 2; k <= 999; ++k) write_test_file(full / ("Hoa (" + std::to_string(k) + ").png"), "k");
    EXPECT_EQ(write_user_element(full.string(), "Hoa.png", b64(png)).error(), "Hoa.png: trùng tên quá nhiều");
    EXPECT_EQ(read_file_text(full / "Hoa.png").value(), "1");
    // Hoa.png and the 998 files numbered 2 to 999.
    EXPECT_EQ(folder_names(full).size(), 999u);  // no temporary file left
}

}  // namespace
}  // namespace kalemo::exporting

namespace kalemo::exporting {
namespace {

// A write killed midway leaves its temporary file; the next write into that folder removes it.
TEST(WriteUserElement, TheNextWriteRemovesWhatAKilledWriteLeft) {
    const std::string dead = std::to_string(testing::ended_process_id());
    // The parent process stands for another program still writing: it is running, and it is not
    // the process that does the cleanup.
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    // A removable name is a file name, then .tmp., a process id, a dot and a number. The last
    // three cases each lack a part: the id and number, the number alone, or the file name in
    // front.
    const Case cases[] = {
        {"Spread_01.jpg.tmp." + dead + ".3", true},
        {"album.pdf.tmp." + dead + ".12", true},
        {"Hoa.png.tmp." + dead + ".1", true},
        {"Spread_02.jpg.tmp." + alive + ".4", false},  // a write of a running process
        {"notes.tmp", false},
        {"Spread_03.jpg.tmp." + dead, false},
        {".tmp." + dead + ".1", false},
    };
    // Only in a folder the user chose: elsewhere such names are not the program's to remove.
    const fs::path base = fresh_test_dir();
    testing::ScopedConfigHome config(base / "config");
    for (const bool chosen : {true, false}) {
        const fs::path dir = base / (chosen ? "chosen" : "other") / "element";
        for (const Case& c : cases) write_test_file(dir / c.name, "left");
        // The parent of `element` is recorded, so the choice must also cover folders below it.
        // This is the sole difference between the two rounds.
        if (chosen) record_chosen_folder(dir.parent_path());
        // Cleanup goes by folder and not by name: writing Hoa.png also clears what was left of the
        // spread and the PDF.
        ASSERT_TRUE(write_user_element(dir.string(), "Hoa.png", b64(png)));
        for (const Case& c : cases)
            EXPECT_EQ(fs::exists(dir / c.name), !(chosen && c.removed)) << dir << ": " << c.name;
    }
}

}  // namespace
}  // namespace kalemo::exporting
