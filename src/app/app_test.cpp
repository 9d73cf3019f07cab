#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "lib/menu_events.hpp"
#include "lib/process_state.hpp"

namespace kalemo::app {
namespace {

TEST(AppContext, NeedsTheEntryPage) {
    static const unsigned char none[] = {0};
    static const shell::EmbeddedAsset without[] = {{"/assets/index.js", none, 1, 1}};
    static const shell::EmbeddedAsset with[] = {{"/index.html", none, 1, 1}};
    EXPECT_FALSE(build_app_context({without, 1}));
    auto context = build_app_context({with, 1});
    ASSERT_TRUE(context);
    EXPECT_EQ(context->version_minor, 162);
}

TEST(Commands, RecentMenuAndCancelImport) {
    CommandTable table;
    register_all_commands(table);
    CommandContext ctx;
    const Command* recent = table.find("update_recent_menu");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->handler(Args("update_recent_menu", Json::parse(R"({"recents": [["/a.album", "a"]]})")), ctx)->text, "null");
    EXPECT_EQ(recent->handler(Args("update_recent_menu", Json::object()), ctx).error(),
              "invalid args `recents` for command `update_recent_menu`: command update_recent_menu missing required key "
              "recents");

    const Command* cancel = table.find("cancel_import");
    ASSERT_TRUE(cancel);
    auto before = import_generation().load();
    EXPECT_EQ(cancel->handler(Args("cancel_import", Json::object()), ctx)->text, "null");
    EXPECT_EQ(cancel->handler(Args("cancel_import", Json::object()), ctx)->text, "null");
    EXPECT_EQ(import_generation().load(), before + 2);
}

TEST(MenuEvents, PrefixesChooseTheEvent) {
    struct Case { const char* id; std::optional<std::string> event; };
    const Case cases[] = {
        {"zoom_in", "zoom-cmd"}, {"file_save", "menu-cmd"}, {"app_home", "menu-cmd"}, {"app_", "menu-cmd"},
        {"recent:/home/u/a.album", "menu-cmd"}, {"zoom", {}}, {"recent", {}}, {"app", {}}, {"edit_undo", {}}, {"", {}},
    };
    for (const auto& c : cases) {
        auto e = menu_event_for(c.id);
        EXPECT_EQ(e ? std::optional<std::string>(e->name) : std::nullopt, c.event) << c.id;
        if (e) EXPECT_EQ(e->payload, c.id);
    }
}

// Every command name the page's wrappers call, read from their sources: invoke('name', …)
// and the import runner's runImportCommand('name', …). Plugin operations ("plugin:…") belong
// to the window, not to the command table.
std::set<std::string> commands_named_by_the_page() {
    namespace fs = std::filesystem;
    const std::regex call(R"(\b(?:invoke(?:<[^>(]*>)?|runImportCommand)\(\s*['"]([a-z0-9_]+)['"])");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(KALEMO_FRONTEND_DIR)) {
        const std::string path = entry.path().string();
        if (path.find("/node_modules/") != std::string::npos || !entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const bool source = name.ends_with(".ts") || name.ends_with(".tsx");
        if (!source || name.find(".test.") != std::string::npos || name.ends_with(".d.ts")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        for (std::sregex_iterator it(body.begin(), body.end(), call), end; it != end; ++it) names.insert((*it)[1]);
    }
    return names;
}

TEST(CommandTable, EveryCommandThePageCallsIsRegisteredWithItsRunMode) {
    // How each command the page calls runs. Commands that wait on disks or decoders run off the
    // main thread; the blocking pool takes the long file walks and decodes.
    const std::map<std::string, RunOn> expected = {
        {"cancel_import", RunOn::main},         {"copy_files", RunOn::main},
        {"delete_pack_item", RunOn::task},      {"file_mtime_ms", RunOn::main},
        {"get_display_image", RunOn::task},     {"get_export_image", RunOn::task},
        {"import_files", RunOn::task},          {"import_folder", RunOn::task},
        {"list_image_files", RunOn::task},      {"open_folder", RunOn::main},
        {"open_in_editor", RunOn::main},        {"open_project", RunOn::task},
        {"path_ids", RunOn::main},              {"psd_extract_layers", RunOn::blocking},
        {"read_layout_bg", RunOn::task},        {"read_layout_bg_path", RunOn::blocking},
        {"read_layout_fg_path", RunOn::blocking}, {"read_layout_json", RunOn::task},
        {"read_layout_sibling", RunOn::blocking}, {"release_export_cache", RunOn::main},
        {"reload_image", RunOn::task},          {"reveal_in_folder", RunOn::task},
        {"save_project", RunOn::task},          {"scan_layout_library", RunOn::task},
        {"scan_layout_pack", RunOn::task},      {"startup_file", RunOn::main},
        {"update_recent_menu", RunOn::main},
    };
    // Wrappers of commands whose back end is not built yet. A name here must not be
    // registered, and a wrapper's name that is in neither list fails (a typo, say).
    const std::set<std::string> not_built_yet = {
        "import_psd_layout", "read_design_file", "read_element_image", "read_typo_deco", "scan_design_library",
        "scan_element_folder", "scan_typo_library", "write_design_file", "write_export", "write_user_element",
    };
    CommandTable table;
    register_all_commands(table);
    const std::set<std::string> named = commands_named_by_the_page();
    ASSERT_GT(named.size(), 20u) << "the wrappers were not found under " << KALEMO_FRONTEND_DIR;
    for (const auto& name : named) {
        const Command* command = table.find(name);
        if (not_built_yet.contains(name)) {
            EXPECT_EQ(command, nullptr) << name << " is registered now: move it to the run-mode table";
            continue;
        }
        ASSERT_TRUE(expected.contains(name)) << "the page calls " << name << ", which is neither built nor listed";
        ASSERT_NE(command, nullptr) << name << " is not registered";
        EXPECT_EQ(command->run, expected.at(name)) << name;
    }
    // No stale entry: each listed name is still called by the page.
    for (const auto& [name, run] : expected) EXPECT_TRUE(named.contains(name)) << name;
    for (const auto& name : not_built_yet) EXPECT_TRUE(named.contains(name)) << name;
}

}  // namespace
}  // namespace kalemo::app
