/*
 * Exercises the shell operations, their registered commands, the directory walk and the page path
 * check, mostly on real files in a fresh folder for each test. Most launch checks use
 * RecordingLauncher, which notes what it was asked and fails on request. The FakeDesktop tests run
 * the real GIO launcher instead, steered by environment variables to a script that writes down its
 * arguments. Sources meant to be copied carry a picture signature, since the copy goes by content
 * and not by name. The command test swaps the shared launcher and must put null back, so that
 * later callers get GIO again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "lib/dir_walk.hpp"
#include "lib/page_paths.hpp"
#include "lib/root_grants.hpp"
#include "lib/shell_commands.hpp"
#include "lib/shell_ops.hpp"
#include "lib/unique_fd.hpp"
#include "support/config_home.hpp"
#include "support/ended_process.hpp"
#include "support/test_dir.hpp"

namespace kalemo {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) { return testing::fresh_test_dir(name); }

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// by the next one.
void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end iterator. A file that cannot be opened reads as an empty
    // string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Records what would be launched; each call can be made to fail.
struct RecordingLauncher : ShellLauncher {
    // One entry for each call, in order: the method's name and its URIs. The entry is added before
    // the failure flags are looked at, so failed attempts are seen too.
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    bool fail_open = false, fail_show = false, fail_app = false;

    std::expected<void, std::string> open_uri(const std::string& uri) override {
        calls.push_back({"open_uri", {uri}});
        if (fail_open) return std::unexpected(std::string("no handler"));
        return {};
    }
    std::expected<void, std::string> show_items(const std::vector<std::string>& uris) override {
        calls.push_back({"show_items", uris});
        if (fail_show) return std::unexpected(std::string("ServiceUnknown"));
        return {};
    }
    std::expected<void, std::string> open_with_default_app(const std::string& uri) override {
        calls.push_back({"open_with_default_app", {uri}});
        if (fail_app) return std::unexpected(std::string("No application is registered as handling this file"));
        return {};
    }
};

using Calls = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(ShellOps, OpenFolderOnlyOpensFolders) {
    fs::path dir = fresh_dir("open");
    fs::create_directories(dir / "Ảnh 2024");
    write(dir / "photo.jpg", "x");
    const std::string folder = (dir / "Ảnh 2024").string();

    RecordingLauncher launcher;
    ASSERT_TRUE(open_folder_in_explorer(folder, launcher));
    // The URI holds the UTF-8 bytes in percent form: "Ả" is E1 BA A2 and the space is 20.
    EXPECT_EQ(launcher.calls, (Calls{{"open_uri", {"file://" + dir.string() + "/%E1%BA%A2nh%202024"}}}));

    launcher.calls.clear();
    // A file, a missing path and an empty path get the same message; for the empty one it ends
    // right after the colon and space.
    for (const std::string& path : {(dir / "photo.jpg").string(), (dir / "missing").string(), std::string()})
        EXPECT_EQ(open_folder_in_explorer(path, launcher).error(), "Không thấy thư mục: " + path);
    EXPECT_TRUE(launcher.calls.empty());  // a file is never launched

    launcher.fail_open = true;
    EXPECT_EQ(open_folder_in_explorer(folder, launcher).error(), "Mở thư mục lỗi: no handler");
}

TEST(ShellOps, RevealShowsTheItemElseItsFolder) {
    fs::path dir = fresh_dir("reveal");
    write(dir / "a b#1.png", "x");
    const std::string file = (dir / "a b#1.png").string();
    // The "#" must become %23, or the rest of the name would be taken for a URI fragment.
    const std::string file_uri_text = "file://" + dir.string() + "/a%20b%231.png";

    RecordingLauncher launcher;
    ASSERT_TRUE(reveal_in_explorer(file, launcher));
    EXPECT_EQ(launcher.calls, (Calls{{"show_items", {file_uri_text}}}));

    launcher.calls.clear();
    launcher.fail_show = true;
    ASSERT_TRUE(reveal_in_explorer(file, launcher));
    // The order matters: the file manager is asked for the item first, and only its failure leads
    // to opening the folder, whose URI has no file name.
    EXPECT_EQ(launcher.calls, (Calls{{"show_items", {file_uri_text}}, {"open_uri", {"file://" + dir.string()}}}));

    launcher.fail_open = true;
    // When both ways fail, the error of the second is reported and "ServiceUnknown" from the first
    // is dropped.
    EXPECT_EQ(reveal_in_explorer(file, launcher).error(), "Mở thư mục lỗi: no handler");

    launcher.calls.clear();
    EXPECT_EQ(reveal_in_explorer((dir / "nope").string(), launcher).error(),
              "Không thấy file: " + (dir / "nope").string());
    EXPECT_TRUE(launcher.calls.empty());
}

TEST(ShellOps, OpenInEditorOpensImagesOnly) {
    fs::path dir = fresh_dir("editor");
    // The capital extension shows that the match ignores case.
    write(dir / "Photo 1.JPG", "x");
    write(dir / "layout.psb", "x");
    write(dir / "notes.txt", "x");
    write(dir / "run.sh", "x");
    // A folder with a picture's name passes the extension test, so only the check for a regular
    // file can refuse it.
    fs::create_directories(dir / "folder.png");

    RecordingLauncher launcher;
    ASSERT_TRUE(open_in_image_editor((dir / "Photo 1.JPG").string(), launcher));
    ASSERT_TRUE(open_in_image_editor((dir / "layout.psb").string(), launcher));
    EXPECT_EQ(launcher.calls, (Calls{{"open_with_default_app", {"file://" + dir.string() + "/Photo%201.JPG"}},
                                     {"open_with_default_app", {"file://" + dir.string() + "/layout.psb"}}}));

    launcher.calls.clear();
    const std::string missing = (dir / "gone.jpg").string();
    EXPECT_EQ(open_in_image_editor(missing, launcher).error(), "File not found: " + missing);
    for (const char* name : {"notes.txt", "run.sh", "folder.png"}) {
        const std::string path = (dir / name).string();
        EXPECT_EQ(open_in_image_editor(path, launcher).error(), "Not an image file: " + path);
    }
    EXPECT_TRUE(launcher.calls.empty());

    launcher.fail_app = true;
    // The launcher's text arrives without a prefix, unlike the folder operations, which put their
    // own words before it.
    EXPECT_EQ(open_in_image_editor((dir / "Photo 1.JPG").string(), launcher).error(),
              "No application is registered as handling this file");
}

// A JPEG's signature before `body`: what copy_files takes as a photo.
std::string jpeg(std::string_view body) { return std::string("\xff\xd8\xff\xe0", 4) + std::string(body); }

TEST(ShellOps, CopyFilesSkipsOnlyIdenticalContents) {
    fs::path dir = fresh_dir("copy");
    // The sources are named .txt on purpose: the signature makes them copyable, whatever the
    // extension.
    write(dir / "same.txt", jpeg("abc"));
    write(dir / "same-dst.txt", jpeg("abc"));
    write(dir / "other.txt", jpeg("abc"));
    write(dir / "other-dst.txt", jpeg("xyz"));  // equal length, other content
    write(dir / "new.txt", jpeg("new content"));
    // The inode tells a skip from a rewrite. A copy renames a new file into place, which would
    // change the inode even when the bytes came out equal.
    struct stat before {};
    ::stat((dir / "same-dst.txt").c_str(), &before);

    // In order: equal contents are skipped, equal lengths with other bytes are replaced, a missing
    // source fails without stopping the rest, missing folders are made, and a file copied onto
    // itself is skipped.
    auto failed = copy_file_pairs({
        {(dir / "same.txt").string(), (dir / "same-dst.txt").string()},
        {(dir / "other.txt").string(), (dir / "other-dst.txt").string()},
        {(dir / "missing.txt").string(), (dir / "missing-dst.txt").string()},
        {(dir / "new.txt").string(), (dir / "deep/er/new.txt").string()},
        {(dir / "new.txt").string(), (dir / "new.txt").string()},
    });
    EXPECT_EQ(failed, std::vector<std::string>{(dir / "missing-dst.txt").string()});
    EXPECT_EQ(read(dir / "other-dst.txt"), jpeg("abc"));
    EXPECT_EQ(read(dir / "deep/er/new.txt"), jpeg("new content"));
    EXPECT_EQ(read(dir / "new.txt"), jpeg("new content"));  // copied onto itself: untouched
    struct stat after {};
    ::stat((dir / "same-dst.txt").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);  // skipped, not rewritten
    EXPECT_FALSE(fs::exists(dir / "missing-dst.txt"));
    EXPECT_TRUE(copy_file_pairs({}).empty());
}

// copy_files runs on the main thread: a FIFO (or any other special file) among the sources
// must fail that copy at once instead of waiting for a writer that never comes.
TEST(ShellOps, AFifoSourceFailsWithoutBlocking) {
    fs::path dir = fresh_dir("copy-fifo");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    write(dir / "ok.txt", jpeg("ok"));
    // Runs on a second thread so that the test can give up waiting; a blocking open on this thread
    // could not be timed.
    auto copying = std::async(std::launch::async, [&] {
        return copy_file_pairs({{(dir / "pipe").string(), (dir / "pipe-copy").string()},
                                {(dir / "ok.txt").string(), (dir / "ok-copy.txt").string()}});
    });
    // A hang guard only: the blocking open never returns without a writer.
    if (copying.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The future from std::async waits for its task when destroyed, so the stuck open must be
        // released or the failed test would itself hang.
        UniqueFd writer(::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK));  // lets the open go on
        FAIL() << "copying from a FIFO blocked";
    }
    // Only the pipe's destination is listed: the failure did not keep the second pair from being
    // copied.
    EXPECT_EQ(copying.get(), std::vector<std::string>{(dir / "pipe-copy").string()});
    EXPECT_EQ(read(dir / "ok-copy.txt"), jpeg("ok"));
    EXPECT_FALSE(fs::exists(dir / "pipe-copy"));
}

// A copy killed midway leaves "<destination>.kalemo-copy.<pid>.<n>": the next copy into that
// folder removes it once its writer is gone, and only in a folder the user chose.
TEST(ShellOps, TheNextCopyRemovesWhatAKilledCopyLeftInAChosenFolder) {
    const fs::path base = fresh_dir("copy-leftovers");
    const testing::ScopedConfigHome config(base / "config");
    write(base / "photo.jpg", jpeg("p"));
    // The number after the tag belongs to a process that has ended, so nobody is still writing
    // this file.
    const std::string dead = "a.jpg.kalemo-copy." + std::to_string(testing::ended_process_id()) + ".3";
    // The parent process is still running and is not this one, so its file must count as a copy in
    // progress.
    const std::string alive = "b.jpg.kalemo-copy." + std::to_string(::getppid()) + ".4";
    for (const bool chosen : {true, false}) {
        const fs::path dir = base / (chosen ? "chosen" : "other");
        fs::create_directories(dir);
        write(dir / dead, "half");
        write(dir / alive, "in progress");
        // Both rounds have the same files; this record is the only difference between the two
        // folders.
        if (chosen) record_chosen_folder(dir);
        EXPECT_TRUE(copy_file_pairs({{(base / "photo.jpg").string(), (dir / "photo.jpg").string()}}).empty());
        // With chosen true the dead writer's file must be gone; with chosen false it must still be
        // there. The copy itself succeeds in both rounds.
        EXPECT_EQ(fs::exists(dir / dead), !chosen) << dir;
        EXPECT_TRUE(fs::exists(dir / alive)) << dir;
    }
}

// The page copies photos and library pictures: anything else, and the kernel's files
// whatever their names, stay where they are, so no copy turns a secret into a picture the
// asset scheme would serve.
TEST(ShellOps, CopyFilesTakesOnlyPicturesAndNothingOfTheKernel) {
    fs::path dir = fresh_dir("copy-pictures");
    // The length is given because the text holds zero bytes, where a plain C string would end: 8
    // signature bytes, 4 length bytes and the 4 letters IHDR make 16.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + "rest";
    write(dir / "photo.png", png);
    // An SVG has no fixed first bytes, so the declaration and the comment before the root element
    // must be passed over to recognize it.
    write(dir / "logo.svg", "<?xml version=\"1.0\"?>\n<!-- logo -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    write(dir / "secret.png", "root:$6$salt$hash:19000:0:99999:7:::\n");
    // The text begins with "BM", as a bitmap does, so those two letters alone must not be enough.
    write(dir / "bm.bmp", "BMW is a car, not a bitmap header\n");
    // Here the tag comes after ordinary text, so finding "<svg" somewhere in the head must not be
    // enough.
    write(dir / "notes.svg", "Notes\n<svg> mentioned in passing\n");
    // The link lies in the test's folder under a picture's name; only following it shows that the
    // file belongs to the kernel.
    fs::create_symlink("/proc/self/environ", dir / "environ.png");
    struct Case {
        std::string source;
        bool copied;
    };
    const Case cases[] = {
        {(dir / "photo.png").string(), true},
        {(dir / "logo.svg").string(), true},
        {(dir / "secret.png").string(), false},
        {(dir / "bm.bmp").string(), false},
        {(dir / "notes.svg").string(), false},
        {(dir / "environ.png").string(), false},
        {"/proc/self/environ", false},
        {"/etc/passwd", false},
        {"/sys/kernel/mm/transparent_hugepage/enabled", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets a destination that does not exist yet, so no pair can be skipped as
        // already there and pass for a copy.
        const std::string destination = (dir / ("copy-" + std::to_string(i) + ".png")).string();
        const auto failed = copy_file_pairs({{cases[i].source, destination}});
        EXPECT_EQ(failed.empty(), cases[i].copied) << cases[i].source;
        // A refused source must leave nothing at the destination, besides being listed as failed.
        EXPECT_EQ(fs::exists(destination), cases[i].copied) << cases[i].source;
    }
}

// A copy lands only on a regular file or a new name: a FIFO (or device) at the
// destination fails that copy and stays what it is.
TEST(ShellOps, AFifoOrDeviceDestinationIsNeverReplaced) {
    fs::path dir = fresh_dir("copy-onto-fifo");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    write(dir / "ok.txt", "ok");
    EXPECT_EQ(copy_file_pairs({{(dir / "ok.txt").string(), (dir / "pipe").string()}}),
              std::vector<std::string>{(dir / "pipe").string()});
    // symlink_status looks at the entry itself, so a link put in the pipe's place would not pass.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "pipe")));
    // The two entries are the pipe and ok.txt; a temporary file left behind would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no temporary file
}

TEST(ShellOps, FailedCopyLeavesTheOldDestinationWhole) {
    fs::path dir = fresh_dir("copy-fail");
    fs::create_directories(dir / "a-folder");
    write(dir / "src.txt", "fresh");
    write(dir / "dst.txt", "old content");
    fs::create_directories(dir / "dst-folder");
    write(dir / "dst-folder/keep.txt", "k");

    auto failed = copy_file_pairs({
        {(dir / "a-folder").string(), (dir / "dst.txt").string()},    // source is no file
        {(dir / "src.txt").string(), (dir / "dst-folder").string()},  // destination is a folder
    });
    // The failures come in the order of the pairs, and the first does not stop the second.
    EXPECT_EQ(failed, (std::vector<std::string>{(dir / "dst.txt").string(), (dir / "dst-folder").string()}));
    EXPECT_EQ(read(dir / "dst.txt"), "old content");
    EXPECT_EQ(read(dir / "dst-folder/keep.txt"), "k");
    // Searches the subfolders too, since a temporary file lies beside its destination, whichever
    // folder that is.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".kalemo-copy."), std::string::npos) << entry.path();
}

TEST(ShellOps, FileMtimeInMilliseconds) {
    fs::path dir = fresh_dir("mtime");
    write(dir / "f", "x");
    // The first entry is the access time and the second the modification time. They differ by half
    // a second, so reading the wrong one would give 1700000000000.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    EXPECT_EQ(file_mtime_millis((dir / "f").string()), 1700000000500.0);
    EXPECT_EQ(file_mtime_millis((dir / "missing").string()).error(), "No such file or directory (os error 2)");
}

TEST(DirWalkTest, SortedByBytesSkippingNonUtf8AndNotFollowingLinks) {
    fs::path dir = fresh_dir("walk");
    // Chosen so that byte order differs from numeric and alphabetical order: "10" comes before
    // "2", "B" before "a", and "é", whose first byte is C3, after all the ASCII names.
    for (const char* name : {"b", "a", "B", "10", "2", "é"}) write(dir / name, "");
    // The byte FF never occurs in UTF-8, so this name must be missing from the expected list.
    write(dir / "bad\xff name", "");
    fs::create_directories(dir / "sub");
    // A link to a folder must be reported as a link, not as the folder it leads to.
    fs::create_directory_symlink(dir / "sub", dir / "link");

    auto walk = DirWalk::open(dir);
    ASSERT_TRUE(walk);
    std::vector<std::pair<std::string, EntryType>> seen;
    while (auto entry = collect_dir_entries(*walk)) {
        EXPECT_EQ(entry->path, dir / entry->name);
        seen.emplace_back(entry->name, entry->type);
    }
    const std::vector<std::pair<std::string, EntryType>> expected{
        {"10", EntryType::regular},    {"2", EntryType::regular}, {"B", EntryType::regular},
        {"a", EntryType::regular},     {"b", EntryType::regular}, {"link", EntryType::symlink},
        {"sub", EntryType::directory}, {"é", EntryType::regular},
    };
    EXPECT_EQ(seen, expected);
    // Asking again after the end must give nothing again, neither an error nor a fresh start.
    EXPECT_FALSE(collect_dir_entries(*walk));  // the end stays the end

    fs::create_directories(dir / "empty");
    auto empty = DirWalk::open(dir / "empty");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(collect_dir_entries(*empty));
    EXPECT_EQ(DirWalk::open(dir / "none").error(), "No such file or directory (os error 2)");
}

TEST(PagePaths, OnlyUtf8PathsBecomeText) {
    EXPECT_EQ(page_path_text("/ảnh/a.jpg"), "/ảnh/a.jpg");
    EXPECT_FALSE(page_path_text("/x/\xff.jpg"));
    // C3 opens a two-byte sequence, but "(" is no continuation byte, so the sequence is broken
    // although its first byte is allowed.
    EXPECT_FALSE(page_path_text("/x/\xc3("));
}

TEST(ShellCommands, RegisteredAndReadTheirArguments) {
    CommandTable table;
    register_shell_commands(table);
    for (const char* name : {"open_folder", "reveal_in_folder", "open_in_editor", "copy_files", "file_mtime_ms"}) {
        const Command* command = table.find(name);
        ASSERT_NE(command, nullptr) << name;
        // Revealing waits for the file manager's answer and copying for the disk: off the main thread.
        const bool waits = std::string_view(name) == "reveal_in_folder" || std::string_view(name) == "copy_files";
        EXPECT_EQ(command->run, waits ? RunOn::task : RunOn::main) << name;
    }
    CommandContext context;
    fs::path dir = fresh_dir("commands");
    write(dir / "a", jpeg("1"));
    Json args = {{"pairs", Json::array({Json::array({(dir / "a").string(), (dir / "b").string()}),
                                        Json::array({(dir / "none").string(), (dir / "c").string()})})}};
    auto copied = table.find("copy_files")->handler(Args("copy_files", args), context);
    ASSERT_TRUE(copied);
    // The command answers with a JSON array of the destinations that failed, here only the one
    // whose source is missing.
    EXPECT_EQ(copied->text, Json::array({(dir / "c").string()}).dump());
    EXPECT_EQ(read(dir / "b"), jpeg("1"));

    const timespec times[2] = {{1600000000, 0}, {1600000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), times, 0), 0);
    auto mtime = table.find("file_mtime_ms")->handler(Args("file_mtime_ms", {{"path", (dir / "a").string()}}), context);
    ASSERT_TRUE(mtime);
    // 1600000000 s and 250000000 ns make 1600000000250 ms; the ".0" shows that the value is
    // written as a floating-point number.
    EXPECT_EQ(mtime->text, "1600000000250.0");

    auto launcher = std::make_shared<RecordingLauncher>();
    set_shell_launcher(launcher);
    auto opened = table.find("open_folder")->handler(Args("open_folder", {{"path", dir.string()}}), context);
    // Put back before the assertions: ASSERT_TRUE leaves the test when it fails, and the recording
    // launcher would then stay in use for later callers.
    set_shell_launcher(nullptr);
    ASSERT_TRUE(opened);
    // An operation that has nothing to report answers with JSON null.
    EXPECT_EQ(opened->text, "null");
    EXPECT_EQ(launcher->calls.size(), 1u);
    EXPECT_EQ(table.find("open_folder")->handler(Args("open_folder", Json::object()), context).error(),
              "Tham số `path` của lệnh `open_folder` không hợp lệ: thiếu tham số bắt buộc này");
}

// The real GIO launcher, with a fake default handler that writes down what it got.
struct FakeDesktop : ::testing::Test {
    fs::path root = fresh_dir("gio");
    // Appears only once the handler has finished writing, so its existence is the signal that
    // launched() waits for.
    fs::path out = root / "launched.txt";

    void SetUp() override {
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        const fs::path handler = root / "handler.sh";
        // The script writes to a ".part" file and then moves it, so the waiting test cannot read
        // half of the output. Each argument goes on its own line, which would show a path split at
        // its spaces.
        write(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.string() + ".part\" && mv \"" + out.string() +
                           ".part\" \"" + out.string() + "\"\n");
        fs::permissions(handler, fs::perms::owner_all);
        // The %f code makes GIO hand over a local path instead of a URI, so the tests compare
        // plain paths.
        write(root / "data/applications/kalemo-fake.desktop",
              "[Desktop Entry]\nType=Application\nName=Fake\nExec=" + handler.string() +
                  " %f\nMimeType=inode/directory;image/png;\n");
        // Names the fake application as the default for both types, so that another application
        // installed on the machine is not picked.
        write(root / "config/mimeapps.list",
              "[Default Applications]\ninode/directory=kalemo-fake.desktop\nimage/png=kalemo-fake.desktop\n");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);  // the MIME database
        // Points to a folder that is never made, so the machine's own default applications have no
        // say.
        setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
        // No socket exists at this address, so the connection to the bus fails and revealing must
        // take its fallback.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
    }

    // The handler runs on its own; wait until it has written its arguments.
    std::string launched() {
        // Waits at most 200 times 25 ms, which is 5 seconds. If the file never comes, the read
        // gives an empty string and the comparison fails instead of hanging.
        for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return read(out);
    }
};

TEST_F(FakeDesktop, OpensFolderWithDefaultHandler) {
    fs::create_directories(root / "my photos");
    auto launcher = make_gio_launcher();
    ASSERT_TRUE(open_folder_in_explorer((root / "my photos").string(), *launcher));
    EXPECT_EQ(launched(), (root / "my photos").string() + "\n");
}

TEST_F(FakeDesktop, RevealWithoutFileManagerOpensTheFolder) {
    fs::create_directories(root / "album");
    write(root / "album/a b.png", "\x89PNG\r\n\x1a\n");
    auto launcher = make_gio_launcher();
    ASSERT_TRUE(reveal_in_explorer((root / "album/a b.png").string(), *launcher));
    // The handler gets the folder and not the picture, although it is registered for both types,
    // so the fallback can be told from opening the file.
    EXPECT_EQ(launched(), (root / "album").string() + "\n");
}

TEST_F(FakeDesktop, OpensImageWithItsDefaultApplication) {
    // The signature alone is enough here: the handler only writes down the path and does not
    // decode the picture.
    write(root / "a b.png", "\x89PNG\r\n\x1a\n");
    auto launcher = make_gio_launcher();
    auto opened = open_in_image_editor((root / "a b.png").string(), *launcher);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(launched(), (root / "a b.png").string() + "\n");
}

}  // namespace
}  // namespace kalemo
