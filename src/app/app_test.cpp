#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "config/version.hpp"
#include "lib/command_list.hpp"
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
    EXPECT_EQ(context->version_minor, config::version_minor);
}

TEST(Commands, RecentMenuAndCancelImport) {
    CommandTable table;
    register_all_commands(table);
    CommandContext ctx;
    const Command* recent = table.find("update_recent_menu");
    ASSERT_TRUE(recent);
    EXPECT_EQ(
        recent->handler(Args("update_recent_menu", Json::parse(R"({"recents": [["/a.album", "a"]]})")), ctx)->text,
        "null");
    EXPECT_EQ(
        recent->handler(Args("update_recent_menu", Json::object()), ctx).error(),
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
    struct Case {
        const char* id;
        std::optional<std::string> event;
    };
    const Case cases[] = {
        {"zoom_in", "zoom-cmd"},
        {"file_save", "menu-cmd"},
        {"app_home", "menu-cmd"},
        {"app_", "menu-cmd"},
        {"recent:/home/u/a.album", "menu-cmd"},
        {"zoom", {}},
        {"recent", {}},
        {"app", {}},
        {"edit_undo", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto e = menu_event_for(c.id);
        EXPECT_EQ(e ? std::optional<std::string>(e->name) : std::nullopt, c.event) << c.id;
        if (e) {
            EXPECT_EQ(e->payload, c.id);
        }
    }
}

// The keys of the object literal that starts at `from` ("{ path, maxPx: maxPx || null }"):
// shorthand names and the names before a top-level colon. Empty when no literal follows.
std::set<std::string> literal_keys(const std::string& body, std::size_t from) {
    std::set<std::string> keys;
    std::size_t i = body.find_first_not_of(" \t\n", from);
    if (i == std::string::npos || body[i] != ',') return keys;
    i = body.find_first_not_of(" \t\n", i + 1);
    if (i == std::string::npos || body[i] != '{') return keys;
    std::string part;
    auto take = [&] {
        const std::string name = part.substr(0, part.find(':'));
        const auto first = name.find_first_not_of(" \t\n"), last = name.find_last_not_of(" \t\n");
        if (first != std::string::npos) keys.insert(name.substr(first, last - first + 1));
        part.clear();
    };
    int depth = 0;
    for (++i; i < body.size(); ++i) {
        const char c = body[i];
        if (depth == 0 && (c == ',' || c == '}')) {
            take();
            if (c == '}') break;
            continue;
        }
        if (c == '{' || c == '(' || c == '[') ++depth;
        if (c == '}' || c == ')' || c == ']') --depth;
        part += c;
    }
    return keys;
}

// Every command the page's wrappers call, read from their sources, with the keys each call
// passes: invoke('name', {…}) and the import runner's runImportCommand('name', {…}), to which
// the runner adds its progress channel `onEvent`. Plugin operations ("plugin:…") belong to
// the window, not to the command table.
std::map<std::string, std::vector<std::set<std::string>>> commands_named_by_the_page() {
    namespace fs = std::filesystem;
    const std::regex call(R"(\b(invoke(?:<[^>(]*>)?|runImportCommand)\(\s*['"]([a-z0-9_]+)['"])");
    std::map<std::string, std::vector<std::set<std::string>>> calls;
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
        for (std::sregex_iterator it(body.begin(), body.end(), call), end; it != end; ++it) {
            auto keys = literal_keys(body, static_cast<std::size_t>(it->position() + it->length()));
            if ((*it)[1] == "runImportCommand") keys.insert("onEvent");
            calls[(*it)[2]].push_back(std::move(keys));
        }
    }
    return calls;
}

TEST(CommandTable, TheWrapperReaderFindsTheKeysOfEachCall) {
    struct Case {
        const char* text;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"x('n', { path })", {"path"}},
        {"x('n', { path, maxPx: maxPx || null })", {"path", "maxPx"}},
        {"x('n', { dir, thumbB64: f(a, b), o: { p: 1, q: [2, 3] } })", {"dir", "thumbB64", "o"}},
        {"x('n')", {}},
        {"x('n', args)", {}},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(literal_keys(text, text.find("'n'") + 3), c.keys) << c.text;
    }
}

TEST(CommandTable, EveryListedCommandIsRegisteredAndNothingElse) {
    CommandTable table;
    register_all_commands(table);
    std::set<std::string> listed;
    for (const CommandSpec& spec : command_list()) {
        listed.insert(std::string(spec.name));
        const Command* command = table.find(spec.name);
        ASSERT_NE(command, nullptr) << spec.name << " is listed but no module registers it";
        EXPECT_EQ(command->spec, &spec) << spec.name;
        EXPECT_EQ(command->run, spec.run) << spec.name;
        EXPECT_EQ(command->finish_before_exit, spec.finish_before_exit) << spec.name;
        EXPECT_EQ(static_cast<bool>(command->answer_later), spec.answers_later) << spec.name;
        EXPECT_NE(static_cast<bool>(command->handler), spec.answers_later) << spec.name;
        EXPECT_FALSE(spec.answer.empty()) << spec.name;
    }
    const auto names = table.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), listed);
}

TEST(CommandTable, EveryCommandThePageCallsIsRegisteredWithItsRunMode) {
    // How each command the page calls runs. Commands that wait on disks or decoders run off the
    // main thread; the blocking pool takes the long file walks and decodes.
    const std::map<std::string, RunOn> expected = {
        {"cache_info", RunOn::blocking},
        {"clear_cache", RunOn::blocking},
        {"cancel_import", RunOn::main},
        {"copy_files", RunOn::main},
        {"delete_pack_item", RunOn::task},
        {"file_mtime_ms", RunOn::main},
        {"get_display_image", RunOn::task},
        {"get_export_image", RunOn::task},
        {"import_files", RunOn::task},
        {"import_folder", RunOn::task},
        {"import_psd_layout", RunOn::blocking},
        {"list_image_files", RunOn::task},
        {"open_folder", RunOn::main},
        {"open_in_editor", RunOn::main},
        {"open_project", RunOn::task},
        {"pack_release_url", RunOn::main},
        {"path_ids", RunOn::main},
        {"kho_ensure", RunOn::task},
        {"kho_font_catalog", RunOn::main},
        {"kho_font_data", RunOn::task},
        {"kho_local", RunOn::main},
        {"kho_scan_elements", RunOn::task},
        {"kho_scan_layouts", RunOn::task},
        {"kho_scan_typos", RunOn::task},
        {"kho_set_legacy", RunOn::main},
        {"kho_sync", RunOn::task},
        {"psd_extract_layers", RunOn::blocking},
        {"read_design_file", RunOn::task},
        {"read_element_image", RunOn::blocking},
        {"read_layout_bg", RunOn::task},
        {"read_layout_bg_path", RunOn::blocking},
        {"read_layout_fg_path", RunOn::blocking},
        {"read_layout_json", RunOn::task},
        {"read_layout_sibling", RunOn::blocking},
        {"read_typo_deco", RunOn::blocking},
        {"rebuild_pack_item", RunOn::blocking},
        {"release_export_cache", RunOn::main},
        {"reload_image", RunOn::task},
        {"resource_builder_ok", RunOn::main},
        {"reveal_in_folder", RunOn::task},
        {"save_project", RunOn::task},
        {"load_fonts", RunOn::blocking},
        {"scan_font_folder", RunOn::blocking},
        {"scan_design_library", RunOn::task},
        {"scan_layout_library", RunOn::task},
        {"scan_element_folder", RunOn::blocking},
        {"scan_layout_pack", RunOn::task},
        {"scan_typo_library", RunOn::task},
        {"startup_file", RunOn::main},
        {"sync_pack", RunOn::task},
        {"update_recent_menu", RunOn::main},
        {"write_design_file", RunOn::task},
        {"write_export_pdf", RunOn::blocking},
        {"write_export_spread", RunOn::blocking},
        {"discard_export_parts", RunOn::task},
        {"write_user_element", RunOn::task},
    };
    // Wrappers of commands whose back end is not built yet. A name here must not be
    // registered, and a wrapper's name that is in neither list fails (a typo, say).
    const std::set<std::string> not_built_yet = {};
    CommandTable table;
    register_all_commands(table);
    const auto calls = commands_named_by_the_page();
    ASSERT_GT(calls.size(), 20u) << "the wrappers were not found under " << KALEMO_FRONTEND_DIR;
    for (const auto& [name, keys_of_calls] : calls) {
        const Command* command = table.find(name);
        if (not_built_yet.contains(name)) {
            EXPECT_EQ(command, nullptr) << name << " is registered now: move it to the run-mode table";
            continue;
        }
        ASSERT_TRUE(expected.contains(name)) << "the page calls " << name << ", which is neither built nor listed";
        ASSERT_NE(command, nullptr) << name << " is not registered";
        EXPECT_EQ(command->run, expected.at(name)) << name;
        // The keys each call passes are the keys the command's argument record reads; an
        // optional key may be left out.
        const CommandSpec* spec = find_command_spec(name);
        ASSERT_NE(spec, nullptr) << name;
        for (const auto& keys : keys_of_calls) {
            for (const auto& key : keys)
                EXPECT_TRUE(std::ranges::any_of(spec->args, [&](const ArgKey& k) { return k.key == key; }))
                    << "the page passes `" << key << "` to " << name << ", whose argument record has no such key";
            for (const ArgKey& k : spec->args)
                EXPECT_TRUE(k.optional || keys.contains(std::string(k.key)))
                    << "the page calls " << name << " without its key `" << k.key << "`";
        }
    }
    // No stale entry: each listed name is still called by the page.
    for (const auto& [name, run] : expected) EXPECT_TRUE(calls.contains(name)) << name;
    for (const auto& name : not_built_yet) EXPECT_TRUE(calls.contains(name)) << name;
}

}  // namespace
}  // namespace kalemo::app
