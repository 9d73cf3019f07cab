#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "lib/dispatch.hpp"
#include "lib/files.hpp"
#include "project/commands.hpp"
#include "project/project_files.hpp"
#include "support/config_home.hpp"
#include "support/fifo_rescue.hpp"
#include "support/test_dir.hpp"

namespace kalemo::project {
namespace {

namespace fs = std::filesystem;

fs::path fresh(const std::string& name) { return kalemo::testing::fresh_test_dir(name); }

CommandResult call(const char* name, Json args) {
    CommandTable table;
    register_project_commands(table);
    CommandContext ctx;
    return table.find(name)->handler(Args(name, std::move(args)), ctx);
}

TEST(ProjectFiles, SaveAndOpenRoundTrip) {
    auto dir = fresh("project-roundtrip");
    const auto path = (dir / "new" / "folders" / "Chuyến đi.album").string();
    const std::string content = R"({"size":"30x30","spreads":[],"note":"Ảnh cưới"})";
    ASSERT_TRUE(call("save_project", {{"path", path}, {"content", content}}));
    ASSERT_TRUE(call("save_project", {{"path", path}, {"content", content + " "}}));
    auto opened = call("open_project", {{"path", path}});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->text, Json(content + " ").dump());
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(fs::path(path).parent_path())) files += 1, (void)e;
    EXPECT_EQ(files, 1u);  // no temporary file left behind

    EXPECT_EQ(call("save_project", {{"path", path}}).error(),
              "Tham số `content` của lệnh `save_project` không hợp lệ: thiếu tham số bắt buộc này");
    CommandTable table;
    register_project_commands(table);
    EXPECT_TRUE(table.find("save_project")->finish_before_exit);
}

TEST(ProjectFiles, FailuresCarryTheirPrefix) {
    auto dir = fresh("project-failures");
    std::ofstream(dir / "bad.album", std::ios::binary) << std::string("{\"x\":\"\xff\xfe\"}");
    EXPECT_EQ(open_project_file((dir / "bad.album").string()).error(),
              "Mở lỗi: nội dung không phải văn bản UTF-8 hợp lệ");
    EXPECT_EQ(open_project_file((dir / "missing.album").string()).error(),
              "Mở lỗi: No such file or directory (os error 2)");
    // The target's folder is a file: nothing can be written there, and the file stays.
    std::ofstream(dir / "plain") << "keep";
    auto failed = save_project_file((dir / "plain" / "x.album").string(), "{}");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Lưu lỗi: ")) << failed.error();
    std::ifstream kept(dir / "plain");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

// Opening reads only a regular file within the album bound, and saving replaces only a
// regular file: a FIFO, a link to a device or a sparse file of gigabytes named .album is
// refused with the open or save prefix and left as it was.
TEST(ProjectFiles, OnlyRegularFilesAreOpenedOrReplaced) {
    auto dir = fresh("project-odd-files");
    ASSERT_EQ(::mkfifo((dir / "pipe.album").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.album");
    std::ofstream(dir / "huge.album").close();
    fs::resize_file(dir / "huge.album", read_limit::project + 1);
    const std::vector<fs::path> fifos = {dir / "pipe.album"};
    const std::pair<const char*, std::string> opened[] = {
        {"pipe.album", "Mở lỗi: không phải file thường"},
        {"zero.album", "Mở lỗi: không phải file thường"},
        {"huge.album", "Mở lỗi: vượt giới hạn 256 MiB"},
    };
    for (const auto& [name, error] : opened) {
        auto text = testing::without_hanging_on(fifos, [&] { return open_project_file((dir / name).string()); });
        ASSERT_FALSE(text) << name << " was read: " << text->size() << " bytes";
        EXPECT_EQ(text.error(), error) << name;
    }
    // A device is left alone (not written here: as root an old fault would replace it).
    auto saved = call("save_project", {{"path", (dir / "pipe.album").string()}, {"content", "{}"}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Lưu lỗi: không phải file thường");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "pipe.album").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ProjectFiles, SavesGoOnlyToAbsolutePaths) {
    auto dir = fresh("project-relative");
    const auto cwd = fs::current_path();
    fs::current_path(dir);
    auto saved = call("save_project", {{"path", "Trip.album"}, {"content", "{}"}});
    fs::current_path(cwd);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Lưu lỗi: đường dẫn không phải đường dẫn tuyệt đối: Trip.album");
    EXPECT_FALSE(fs::exists(dir / "Trip.album"));
}

// The program's own folders are not the page's to write: its settings and record of chosen
// folders, its data and caches, its private temporaries, and the template builder the
// settings name (whose script it runs). A save there (straight, through "..", through a link,
// or to a new file) is refused and changes nothing; an album goes anywhere else, and a
// builder setting of "/" or the home folder does not stop that.
TEST(ProjectFiles, SavesNeverGoIntoTheProgramsOwnFolders) {
    auto dir = fresh("project-own-folders");
    const kalemo::testing::ScopedConfigHome config(dir / "config");
    struct ScopedEnv {
        const char* name;
        std::optional<std::string> old;
        ScopedEnv(const char* n, const fs::path& value) : name(n) {
            if (const char* v = std::getenv(n)) old = v;
            ::setenv(n, value.c_str(), 1);
        }
        ~ScopedEnv() {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    };
    const ScopedEnv data("XDG_DATA_HOME", dir / "data");
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir / "runtime");
    const fs::path own = dir / "config" / "com.orvak.folioforge2";
    const fs::path tool = dir / "tool";
    fs::create_directories(own);
    fs::create_directories(tool);
    auto set_builder = [&](const std::string& builder) {
        kalemo::testing::write_test_file(own / "store.json", Json{{"builderDir", builder}}.dump());
        fs::permissions(own / "store.json", fs::perms::owner_read | fs::perms::owner_write);
    };
    set_builder(tool.string());
    const std::string settings = read_file_text(own / "store.json").value_or("");
    kalemo::testing::write_test_file(tool / "rebuild_one.py", "print('built')\n");
    fs::create_directory_symlink(tool, dir / "link-to-tool");
    const fs::path targets[] = {
        own / "store.json",
        own / "chosen-folders.json",
        dir / "config" / "x" / ".." / "com.orvak.folioforge2" / "a.json",
        tool / "rebuild_one.py",
        tool / "helpers.py",
        dir / "link-to-tool" / "rebuild_one.py",
        dir / "data" / "com.orvak.folioforge2" / "photo-thumbs" / "ab.rec",
        dir / "data" / "com.orvak.folioforge2" / "packs" / "layout" / "a" / "x.json",
        dir / "runtime" / "com.orvak.folioforge2" / "kalemo-kho3" / "catalog.json",
    };
    for (const fs::path& target : targets) {
        auto saved = call("save_project", {{"path", target.string()}, {"content", R"({"builderDir": "/tmp"})"}});
        ASSERT_FALSE(saved) << target;
        EXPECT_EQ(saved.error(), "Lưu lỗi: không lưu vào thư mục riêng của chương trình: " + target.string());
    }
    EXPECT_EQ(read_file_text(own / "store.json").value_or(""), settings);
    EXPECT_EQ(read_file_text(tool / "rebuild_one.py").value_or(""), "print('built')\n");
    for (const fs::path& target : targets) {
        if (target.filename() != "store.json" && target.filename() != "rebuild_one.py") {
            EXPECT_FALSE(fs::exists(target)) << target;
        }
    }
    EXPECT_TRUE(call("save_project", {{"path", (dir / "Trip.album").string()}, {"content", "{}"}}));
    EXPECT_TRUE(call("save_project", {{"path", (dir / "albums" / "Trip.album").string()}, {"content", "{}"}}));
    const char* home = std::getenv("HOME");
    for (const char* builder : {"/", home}) {
        if (!builder) continue;
        set_builder(builder);
        EXPECT_TRUE(call("save_project", {{"path", (dir / "Trip.album").string()}, {"content", "{}"}})) << builder;
    }
}

// A process id that no running process has: a child that has already ended.
long ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Saves killed mid-write leave temporary files; opening the project removes exactly
// those of its own saves and backups whose process has ended, and nothing else.
TEST(ProjectFiles, OpeningRemovesLeftoversOfInterruptedSaves) {
    auto dir = fresh("project-leftovers");
    const auto project = dir / "Trip.album";
    ASSERT_TRUE(call("save_project", {{"path", project.string()}, {"content", "{}"}}));
    const std::string dead = std::to_string(ended_process_id()), self = std::to_string(::getpid());
    const auto backups = dir / std::string(backup_folder_name);
    const std::vector<std::pair<fs::path, bool>> files = {
        // path, removed
        {dir / ("Trip.album.tmp." + dead + ".3"), true},
        {backups / ("Trip.album.backup-2.tmp." + dead + ".0"), true},
        {dir / ("Trip.album.tmp." + self + ".4"), false},  // a save of this process may be running
        {dir / "Trip.album.tmp.1", false},
        {dir / ("Trip.album.tmp." + dead + ".3.bak"), false},
        {dir / ("Trip.album.tmp." + dead + ".x"), false},
        {dir / ("Other.album.tmp." + dead + ".1"), false},
        {dir / ("Trip.albums.tmp." + dead + ".1"), false},
        {backups / ("Trip.album.backup-x.tmp." + dead + ".0"), false},
        {backups / ("Trip.album.backup-2"), false},
    };
    for (const auto& [path, removed] : files) testing::write_test_file(path, "{");
    fs::create_directory(dir / ("Trip.album.tmp." + dead + ".9"));  // a folder is never removed
    ASSERT_TRUE(call("open_project", {{"path", project.string()}}));
    for (const auto& [path, removed] : files) EXPECT_EQ(fs::exists(path), !removed) << path.filename();
    EXPECT_TRUE(fs::is_directory(dir / ("Trip.album.tmp." + dead + ".9")));
}

// Opens of FIFOs named .album, more than the task pool has threads, must not hold the
// pool that saves run on: a save sent after them is answered.
TEST(ProjectFiles, OpensOfFifosLeaveSavesAnswered) {
    auto dir = fresh("project-fifos");
    CommandTable table;
    register_project_commands(table);
    Runtime runtime;
    Dispatcher dispatcher(table, runtime);
    struct Waiter : Reply {
        std::promise<std::string> answer;
        void resolve(JsonText value) override { answer.set_value("ok " + value.text); }
        void reject(std::string message) override { answer.set_value(std::move(message)); }
    };
    std::vector<fs::path> fifos;
    std::vector<std::future<std::string>> opens;
    for (std::size_t i = 0; i < Runtime::task_threads() + 2; ++i) {
        fifos.push_back(dir / ("pipe-" + std::to_string(i) + ".album"));
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
        auto reply = std::make_shared<Waiter>();
        opens.push_back(reply->answer.get_future());
        dispatcher.dispatch_command({"open_project", Json{{"path", fifos.back().string()}}, reply, {}});
    }
    auto save = std::make_shared<Waiter>();
    auto saved = save->answer.get_future();
    dispatcher.dispatch_command(
        {"save_project", Json{{"path", (dir / "Trip.album").string()}, {"content", "{}"}}, save, {}});
    const bool answered = saved.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    testing::release_fifo_readers(fifos);  // frees the pool threads should the opens have waited
    ASSERT_TRUE(answered) << "the save was never answered";
    EXPECT_EQ(saved.get(), "ok null");
    for (auto& open : opens) {
        while (open.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
            testing::release_fifo_readers(fifos);
        EXPECT_EQ(open.get(), "Mở lỗi: không phải file thường");
    }
}

TEST(ProjectFiles, StartupProjectFromTheCommandLine) {
    auto dir = fresh("project-startup");
    std::ofstream(dir / "Photo.ALBUM") << "{}";
    std::ofstream(dir / "Trip.Album.Backup-5") << "{}";
    std::ofstream(dir / "notes.txt") << "x";
    std::ofstream(dir / "x.albums") << "x";
    fs::create_directory(dir / "folder.album");
    const std::string d = dir.string() + "/";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {{"kalemo-folio", d + "Photo.ALBUM"}, d + "Photo.ALBUM"},
        {{"kalemo-folio", d + "missing.album", d + "Trip.Album.Backup-5"}, d + "Trip.Album.Backup-5"},
        {{"kalemo-folio", d + "notes.txt", d + "x.albums", d + "folder.album"}, std::nullopt},
        {{d + "Photo.ALBUM"}, std::nullopt},  // the program's own path never counts
        {{"kalemo-folio", std::string("\xff.album")}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_startup_project(c.args), c.found) << c.args.back();

    // A relative argument comes back absolute against the working folder.
    const auto cwd = fs::current_path();
    fs::current_path(dir);
    auto relative = find_startup_project({"kalemo-folio", "Photo.ALBUM"});
    fs::current_path(cwd);
    EXPECT_EQ(relative, d + "Photo.ALBUM");
}

}  // namespace
}  // namespace kalemo::project
