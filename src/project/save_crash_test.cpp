// The program killed at any moment while it saves a project and its backup:
// afterwards each file is whole and holds either the album it had before or
// the one being written, never a mix, never a torn or empty file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "lib/json.hpp"
#include "project/commands.hpp"
#include "project/project_files.hpp"

namespace kalemo::project {
namespace {

namespace fs = std::filesystem;

fs::path fresh(const std::string& name) {
    const char* base = std::getenv("KALEMO_TEST_TMP");
    fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// An album of some weight, so that a kill can land inside the write.
std::string album_text(int generation) {
    Json spreads = Json::array();
    for (int i = 0; i < 400; ++i)
        spreads.push_back(
            {{"id", "sp_" + std::to_string(generation) + "_" + std::to_string(i)},
             {"templateId", "tpl/Cưới " + std::to_string(i % 7)},
             {"margin", 0.01},
             {"imageIds", Json::array({"img_" + std::to_string(i), "img_" + std::to_string(i + 1)})},
             {"addedTexts", Json::array({{{"id", "at_1"}, {"content", std::string(600, 'a' + generation)}}})}});
    return Json{{"version", 1}, {"size", "30x30"}, {"generation", generation}, {"spreads", spreads}}.dump();
}

CommandResult save(const std::string& path, const std::string& content) {
    static CommandTable table = [] {
        CommandTable t;
        register_project_commands(t);
        return t;
    }();
    CommandContext ctx;
    return table.find("save_project")->handler(Args("save_project", Json{{"path", path}, {"content", content}}), ctx);
}

// Old, new, or (for a backup never written yet) absent.
void expect_whole(const fs::path& file, const std::string& old_text, const std::string& new_text, bool may_be_absent,
                  int kill_point) {
    if (may_be_absent && !fs::exists(file)) return;
    auto text = open_project_file(file.string());
    ASSERT_TRUE(text) << "kill point " << kill_point << ": " << text.error();
    // Equal to one of the two albums, the file is whole JSON too: the opener has parsed it already.
    ASSERT_TRUE(*text == old_text || *text == new_text) << "kill point " << kill_point << ": neither album";
}

TEST(ProjectSaveCrash, KillsDuringSavesAndBackupsLeaveTheOldOrTheNewAlbum) {
    const auto dir = fresh("project-save-crash");
    const auto project = dir / "Chuyến đi.album";
    const auto backup = dir / "Sao lưu Kalemo" / "Chuyến đi.album.backup-1";
    const std::string a = album_text(0);
    const std::string b = album_text(1);
    ASSERT_TRUE(save(project.string(), a));

    constexpr int kKillPoints = 300;
    int landed_in_write = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The helper: saves the project and its backup over and over, as
            // autosave and the backup timer do, until it is killed.
            ::close(ready[0]);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                (void)save(project.string(), b);
                (void)save(backup.string(), b);
                (void)save(project.string(), a);
                (void)save(backup.string(), a);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // Kill points spread over several save cycles.
        std::this_thread::sleep_for(std::chrono::microseconds((point * 211) % 6000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        expect_whole(project, a, b, false, point);
        expect_whole(backup, a, b, true, point);
        if (HasFatalFailure()) return;
        // A killed write leaves its temporary file; the next save never reuses it.
        bool leftover = false;
        for (const auto& folder : {dir, backup.parent_path()}) {
            if (!fs::exists(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().find(".tmp") != std::string::npos) {
                    leftover = true;
                    fs::remove(entry.path());
                }
        }
        landed_in_write += leftover ? 1 : 0;
    }
    RecordProperty("kill_points", kKillPoints);
    RecordProperty("kills_inside_a_write", landed_in_write);
    std::printf("%d kill points, %d of them inside a write\n", kKillPoints, landed_in_write);
}

}  // namespace
}  // namespace kalemo::project
