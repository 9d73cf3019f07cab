#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "project/commands.hpp"
#include "project/project_files.hpp"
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
              "invalid args `content` for command `save_project`: command save_project missing required key content");
    CommandTable table;
    register_project_commands(table);
    EXPECT_TRUE(table.find("save_project")->finish_before_exit);
}

TEST(ProjectFiles, FailuresCarryTheirPrefix) {
    auto dir = fresh("project-failures");
    std::ofstream(dir / "bad.album", std::ios::binary) << std::string("{\"x\":\"\xff\xfe\"}");
    EXPECT_EQ(open_project_file((dir / "bad.album").string()).error(), "Mở lỗi: stream did not contain valid UTF-8");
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
