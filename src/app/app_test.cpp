#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "app/app_context.hpp"
#include "app/commands.hpp"
#include "app/leftover_sweep.hpp"
#include "config/version.hpp"
#include "lib/command_list.hpp"
#include "lib/dispatch.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/menu_events.hpp"
#include "lib/message_text.hpp"
#include "lib/process_state.hpp"
#include "lib/served_roots.hpp"
#include "lib/shell_ops.hpp"
#include "support/config_home.hpp"
#include "support/ended_process.hpp"
#include "support/test_dir.hpp"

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

// A start removes what killed writers left in the program's own folders, and nothing else.
TEST(StartUp, RemovesTheTemporariesOfDeadWritersInTheProgramsOwnFolders) {
    const auto data = testing::fresh_test_dir("sweep-data");
    const auto temp = testing::fresh_test_dir("sweep-temp");
    const std::string dead = std::to_string(testing::ended_process_id());
    const std::string own = std::to_string(::getpid());
    const std::pair<std::filesystem::path, bool> files[] = {
        {data / "photo-thumbs" / ("ab.rec.tmp." + dead + ".1"), true},
        {data / "kho3" / "layout" / "i" / ("o.kqi.tmp." + dead + ".7"), true},
        {data / "packs" / "layout" / "sub" / ("b.png.incoming." + dead + ".18"), true},
        {data / "dropped-imports" / ("a.jpg.staging." + dead + ".2"), true},
        {data / "design-thumbs" / ("d.png.tmp." + dead + ".3"), true},
        {data / "psd-thumbs" / ("p.png.tmp." + dead + ".4"), true},
        {data / "font-index" / ("f.json.tmp." + dead + ".5"), true},
        {temp / "kalemo-kho3" / ("catalog.json.tmp." + dead + ".1"), true},
        {data / "photo-thumbs" / ("ab.rec.tmp." + own + ".1"), false},  // a write of this process
        {data / "photo-thumbs" / "ab.rec.tmp.1.1", false},              // of a running process
        {data / "photo-thumbs" / ("ab.rec.tmp." + dead), false},        // not a name a write gives
        {data / "photo-thumbs" / "ab.rec", false},
        {data / "webview" / ("x.tmp." + dead + ".1"), false},       // WebKit's folder
        {data / "albums" / ("a.album.tmp." + dead + ".1"), false},  // not one of the program's own
        {temp / "other" / ("x.tmp." + dead + ".1"), false},
    };
    for (const auto& [path, removed] : files) testing::write_test_file(path, "x");
    EXPECT_EQ(remove_dead_writers_temporaries(data, temp), 8u);
    for (const auto& [path, removed] : files) EXPECT_EQ(std::filesystem::exists(path), !removed) << path;
    EXPECT_EQ(remove_dead_writers_temporaries(std::nullopt, std::nullopt), 0u);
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
    EXPECT_EQ(recent->handler(Args("update_recent_menu", Json::object()), ctx).error(),
              "Tham số `recents` của lệnh `update_recent_menu` không hợp lệ: thiếu tham số bắt buộc này");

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

// A close waits for every write of the user's work that is still running: an album, a
// design, a Mine element, an export's spread or PDF; nothing else holds the exit up.
TEST(CommandTable, ACloseWaitsForEverySaveOfTheUsersWork) {
    const std::set<std::string> saves = {"save_project", "write_design_file", "write_user_element",
                                         "write_export_spread", "write_export_pdf"};
    std::set<std::string> waited;
    for (const CommandSpec& spec : command_list())
        if (spec.finish_before_exit) waited.insert(std::string(spec.name));
    EXPECT_EQ(waited, saves);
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

// Copies of every photo of an album, staged drops and removed pack folders take long: the
// window never waits for them.
TEST(CommandTable, LongFileWorkRunsOffTheMainThread) {
    for (const char* name : {"copy_files", "stage_dropped", "delete_pack_cache"}) {
        const CommandSpec* spec = find_command_spec(name);
        ASSERT_NE(spec, nullptr) << name;
        EXPECT_NE(spec->run, RunOn::main) << name;
    }
}

TEST(CommandTable, EveryCommandThePageCallsIsRegisteredWithItsRunMode) {
    // How each command the page calls runs. Commands that wait on disks or decoders run off the
    // main thread; the blocking pool takes the long file walks and decodes.
    const std::map<std::string, RunOn> expected = {
        {"cache_info", RunOn::blocking},
        {"clear_cache", RunOn::blocking},
        {"cancel_import", RunOn::main},
        {"copy_files", RunOn::task},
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
        {"release_export_images", RunOn::task},
        {"reload_image", RunOn::task},
        {"resource_builder_ok", RunOn::main},
        {"reveal_in_folder", RunOn::task},
        {"save_project", RunOn::task},
        {"load_fonts", RunOn::blocking},
        {"scan_font_folder", RunOn::blocking},
        {"scan_design_library", RunOn::task},
        {"scan_layout_library", RunOn::task},
        {"scan_element_folder", RunOn::blocking},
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

// A value of each argument type that the layer takes.
Json valid_value(ArgType type) {
    switch (type) {
        case ArgType::text: return "x";
        case ArgType::path: return "/nonexistent/kalemo-sweep/x";
        case ArgType::name: return "x";
        case ArgType::long_text: return "x";
        case ArgType::texts:
        case ArgType::paths:
        case ArgType::path_pairs:
        case ArgType::records: return Json::array();
        case ArgType::channel: return Json{{"__kfChannel", 1}};
        case ArgType::u32:
        case ArgType::number: return 1;
    }
    return nullptr;
}

// Values the layer must refuse for a key of `type`: other JSON types, a NUL inside a path,
// and texts and lists over their size (a megabyte where a list or folder is expected).
std::vector<Json> bad_values(const ArgKey& key, const std::string& big) {
    const Json candidates[] = {5, -1, 1.5, true, Json::object(), Json::array({1}), "x", big};
    std::vector<Json> out;
    for (const Json& v : candidates) {
        const bool fits = (v.is_string() &&
                           (key.type == ArgType::text || key.type == ArgType::path || key.type == ArgType::name ||
                            key.type == ArgType::long_text) &&
                           v.get_ref<const std::string&>().size() <= key.max_bytes) ||
                          (v.is_number_unsigned() && key.type == ArgType::u32) ||
                          (v.is_number_integer() && v.get<std::int64_t>() >= 0 && key.type == ArgType::u32) ||
                          (v.is_number() && key.type == ArgType::number);
        if (!fits) out.push_back(v);
    }
    const std::string nul("/a\0b", 4);
    switch (key.type) {
        case ArgType::path:
        case ArgType::name: out.emplace_back(nul); break;
        case ArgType::paths: out.push_back(Json::array({"/a", nul})); break;
        case ArgType::path_pairs: out.push_back(Json::array({Json::array({"/a", nul})})); break;
        default: break;
    }
    if (key.type == ArgType::texts || key.type == ArgType::paths || key.type == ArgType::path_pairs ||
        key.type == ArgType::records)
        out.push_back(Json(std::vector<int>(list_max_items + 1, 0)));
    return out;
}

// Holds the one answer of a call for the test to wait on.
struct PromisedReply : Reply {
    std::promise<std::pair<bool, std::string>> answer;
    std::atomic<bool> given{false};
    void resolve(JsonText value) override { give(true, std::move(value.text)); }
    void reject(std::string message) override { give(false, std::move(message)); }
    void give(bool ok, std::string text) {
        if (!given.exchange(true)) answer.set_value({ok, std::move(text)});
    }
};

// The readers hand the page only files of their kind: a password file or the process's
// environment under an image's, font's, layout's, album's or template's name is refused (a
// missing typo image answers nothing), while a real file of the kind still comes back.
TEST(Readers, HandOutOnlyFilesOfTheirKind) {
    namespace fs = std::filesystem;
    const fs::path dir = testing::fresh_test_dir();
    serve_root(dir);  // a library folder the page listed
    const std::string secret = "root:x:0:0:root:/root:/bin/bash\n";
    for (const char* name : {"secret.png", "secret.jpg", "secret.bg.jpg", "secret.json", "secret.album", "secret.ttf",
                             "secret.albumtemplate"})
        testing::write_test_file(dir / name, secret);
    testing::write_test_file(dir / "good.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    testing::write_test_file(dir / "good.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // An sfnt header with one table record ("cmap"), then nothing.
    testing::write_test_file(dir / "good.ttf",
                             std::string("\0\1\0\0\0\1\0\x10\0\0\0\0cmap", 16) + std::string(12, '\0'));
    // Text that starts like a signature, or mentions one.
    testing::write_test_file(dir / "bm.png", "BMW and other notes\n");
    testing::write_test_file(dir / "notes.svg", "Shapes to draw: <svg> later\n");
    testing::write_test_file(dir / "story.ttf", "true story\n");
    testing::write_test_file(dir / "good.json", R"({"photoSlots": []})");
    testing::write_test_file(dir / "good.album", R"({"spreads": []})");
    testing::write_test_file(dir / "good.albumtemplate", R"({"kind": "album"})");
    testing::write_test_file(dir / "huge.json", "{");
    fs::resize_file(dir / "huge.json", (16u << 20) + 1);
    const std::string environ = "/proc/self/environ";
    auto at = [&](const char* name) { return (dir / name).string(); };

    CommandTable table;
    register_all_commands(table);
    Runtime runtime;
    Dispatcher dispatcher(table, runtime);
    struct Case {
        const char* command;
        Json args;
        bool ok;
        std::string text;  // the answer's beginning when ok, else the whole failure
    };
    const Case cases[] = {
        {"read_element_image", Json{{"path", at("secret.png")}}, false, at("secret.png") + ": không phải file ảnh"},
        {"read_element_image", Json{{"path", environ}}, false, environ + ": không phải file ảnh"},
        {"read_element_image", Json{{"path", at("good.png")}}, true, "\"data:image/png;base64,"},
        {"read_element_image", Json{{"path", at("bm.png")}}, false, at("bm.png") + ": không phải file ảnh"},
        {"read_element_image", Json{{"path", at("notes.svg")}}, false, at("notes.svg") + ": không phải file ảnh"},
        {"load_fonts", Json{{"paths", Json::array({at("story.ttf")})}}, false,
         at("story.ttf") + ": không phải file font"},
        {"read_element_image", Json{{"path", at("good.svg")}}, true, "\"data:image/svg+xml;base64,"},
        {"read_layout_bg_path", Json{{"path", at("secret.jpg")}}, false, "Đọc nền hi-res lỗi: không phải file ảnh"},
        {"read_layout_fg_path", Json{{"path", at("secret.png")}}, false, "Đọc overlay hi-res lỗi: không phải file ảnh"},
        {"read_layout_fg_path", Json{{"path", at("good.png")}}, true, "\"data:image/png;base64,"},
        {"read_layout_sibling", Json{{"path", at("good.json")}, {"name", "secret.png"}}, false,
         "Đọc mask lỗi: không phải file ảnh"},
        {"read_layout_bg", Json{{"folder", dir.string()}, {"name", "secret"}}, false,
         "Đọc nền hi-res lỗi: không phải file ảnh"},
        {"read_typo_deco", Json{{"path", at("secret.png")}}, false, at("secret.png") + ": không phải file ảnh"},
        {"read_typo_deco", Json{{"path", at("missing.png")}}, true, "null"},
        {"read_typo_deco", Json{{"path", at("good.png")}}, true, "\"data:image/png;base64,"},
        {"load_fonts", Json{{"paths", Json::array({at("good.ttf"), at("secret.ttf")})}}, false,
         at("secret.ttf") + ": không phải file font"},
        {"load_fonts", Json{{"paths", Json::array({environ})}}, false, "Không phải mục của thư viện: " + environ},
        {"load_fonts", Json{{"paths", Json::array({at("good.ttf")})}}, true, "[{"},
        {"open_project", Json{{"path", at("secret.album")}}, false, "Mở lỗi: không phải file JSON"},
        {"open_project", Json{{"path", environ}}, false, "Mở lỗi: không phải file JSON"},
        {"open_project", Json{{"path", at("good.album")}}, true, R"("{\"spreads\")"},
        {"read_layout_json", Json{{"path", at("secret.json")}}, false, "Đọc layout lỗi: không phải file JSON"},
        {"read_layout_json", Json{{"path", at("huge.json")}}, false, "Đọc layout lỗi: vượt giới hạn 16 MiB"},
        {"read_layout_json", Json{{"path", at("good.json")}}, true, R"("{\"photoSlots\")"},
        {"read_design_file", Json{{"path", at("secret.albumtemplate")}}, false,
         "Không đọc được mẫu: không phải file JSON"},
        {"read_design_file", Json{{"path", environ}}, false, "Không đọc được mẫu: không phải file JSON"},
        {"read_design_file", Json{{"path", at("good.albumtemplate")}}, true, R"("{\"kind\")"},
    };
    for (const auto& c : cases) {
        auto reply = std::make_shared<PromisedReply>();
        auto answer = reply->answer.get_future();
        ASSERT_TRUE(dispatcher.dispatch_command(Request{c.command, c.args, reply, {}})) << c.command;
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.command;
        auto [ok, text] = answer.get();
        EXPECT_EQ(ok, c.ok) << c.command << " " << c.args.dump() << ": " << clip_for_message(text, 300);
        if (c.ok)
            EXPECT_TRUE(text.starts_with(c.text))
                << c.command << " " << c.args.dump() << ": " << clip_for_message(text);
        else
            EXPECT_EQ(text, c.text) << c.command << " " << c.args.dump();
    }
}

// Every command of the list, called with arguments of a wrong shape (not a map, a key
// missing, a wrong type, a NUL inside a path, an oversized text or list), is refused with the
// layer's text naming what is wrong, within a second (a guard against waiting, not a timing).
TEST(CommandTable, EveryCommandRefusesBadArgumentsAtOnce) {
    CommandTable table;
    register_all_commands(table);
    Runtime runtime;
    Dispatcher dispatcher(table, runtime);
    // Far over every short text's bound; the dispatcher's own test sends 20 MB.
    const std::string big(1u << 20, 'x');
    for (const CommandSpec& spec : command_list()) {
        const std::string name(spec.name);
        std::vector<std::pair<std::string, Json>> shapes;  // the key it is about ("" for the whole), the arguments
        for (const Json& whole : {Json::array(), Json(5), Json(big)}) shapes.emplace_back("", whole);
        Json valid = Json::object();
        for (const ArgKey& key : spec.args) valid[std::string(key.key)] = valid_value(key.type);
        for (const ArgKey& key : spec.args) {
            const std::string k(key.key);
            if (!key.optional) {
                Json missing = valid;
                missing.erase(k);
                shapes.emplace_back(k, std::move(missing));
            }
            for (Json& bad : bad_values(key, big)) {
                Json args = valid;
                args[k] = std::move(bad);
                shapes.emplace_back(k, std::move(args));
            }
        }
        for (auto& [key, args] : shapes) {
            const Json* bad = key.empty() ? &args : &args[key];
            const std::string shape =
                key + " = " +
                (bad->is_array() ? "sequence of " + std::to_string(bad->size()) : describe_json_value(*bad));
            auto reply = std::make_shared<PromisedReply>();
            auto answer = reply->answer.get_future();
            ASSERT_TRUE(dispatcher.dispatch_command(Request{name, std::move(args), reply, {}})) << name;
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready) << name << " " << shape;
            auto [ok, text] = answer.get();
            EXPECT_FALSE(ok) << name << " ran with " << shape;
            const std::string expected = key.empty() ? "Tham số của lệnh `" + name + "` không hợp lệ: "
                                                     : "Tham số `" + key + "` của lệnh `" + name + "` không hợp lệ: ";
            EXPECT_TRUE(text.starts_with(expected)) << name << " " << shape << ": " << clip_for_message(text, 300);
        }
    }
}

}  // namespace
}  // namespace kalemo::app

namespace kalemo::app {
namespace {

namespace fs = std::filesystem;

// Launches go nowhere: the sweep below names "/" and system files to the shell commands.
struct NoLauncher : ShellLauncher {
    std::expected<void, std::string> open_uri(const std::string&) override { return {}; }
    std::expected<void, std::string> show_items(const std::vector<std::string>&) override { return {}; }
    std::expected<void, std::string> open_with_default_app(const std::string&) override { return {}; }
};

// The (command, key) pairs whose paths the command writes into or deletes from: they get
// only paths inside the test's folder, never a system file a bug could replace.
bool writes_to(std::string_view command, std::string_view key) {
    static const std::set<std::pair<std::string_view, std::string_view>> targets = {
        {"delete_pack_cache", "paths"},  {"delete_pack_item", "path"},
        {"discard_export_parts", "dir"}, {"psd_extract_layers", "outDir"},
        {"import_psd_layout", "outDir"}, {"rebuild_pack_item", "outDir"},
        {"sync_pack", "dest"},           {"save_project", "path"},
        {"write_design_file", "dir"},    {"write_export_pdf", "dir"},
        {"write_export_spread", "dir"},  {"write_user_element", "dir"},
        {"copy_files", "pairs"},         {"stage_dropped", "files"}};
    return targets.contains({command, key});
}

// The secret's text in an answer, plainly or inside Base64 at any of the three alignments.
bool leaks(const std::string& text, const std::string& secret) {
    if (text.find(secret) != std::string::npos) return true;
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::string padded(shift, ' ');
        padded += secret;
        const std::string b64 =
            base64_encode(std::span(reinterpret_cast<const unsigned char*>(padded.data()), padded.size()));
        const std::string inner = b64.substr(4, b64.size() - 8);  // free of the edges' alignment
        if (text.find(inner) != std::string::npos) return true;
    }
    return false;
}

// Every command, called with arguments of the right shape but hostile values: the process's
// environment, a password file, a device, a FIFO, a file and a folder outside every root the
// user chose, the disk's root, 100,000 paths, a 20 MB path. Each call answers within its
// bound (a slow command body fails it), no answer carries a secret, and nothing outside the
// test's folder is written or removed. A list of 100,000 items is timed against the same call
// with a tenth of them, just before it: a body that grows faster than its list fails, while a
// sanitizer or a busy machine, slowing both calls alike, does not.
TEST(CommandTable, EveryCommandMeetsHostileValuesOfTheRightTypeWithinItsBound) {
    const fs::path base = testing::fresh_test_dir();
    const testing::ScopedConfigHome config(base / "config");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    const std::string secret = "KALEMO_SWEEP_SECRET=5b1c0d2e9f";
    ::setenv("KALEMO_SWEEP_SECRET", "5b1c0d2e9f", 1);
    const fs::path victim = base / "victim";
    testing::write_test_file(victim / "keep.png", "\x89PNG\r\n\x1a\nkeep");
    const fs::path fifo = base / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path out = base / "out";
    set_shell_launcher(std::make_shared<NoLauncher>());

    CommandTable table;
    register_all_commands(table);
    Runtime runtime;
    Dispatcher dispatcher(table, runtime);
    const std::string environ = "/proc/self/environ";
    const std::vector<Json> reads = {
        environ, "/etc/shadow", "/dev/zero", fifo.string(), (victim / "keep.png").string(), victim.string(), "/"};
    const std::vector<Json> writes = {fifo.string(), "/dev/zero", (out / "new").string(), victim.string()};
    const std::string huge_path = "/" + std::string(20u << 20, 'x');
    const Json many_reads = Json(std::vector<std::string>(list_max_items, environ));
    const Json many_writes = Json(std::vector<std::string>(list_max_items, fifo.string()));
    Json pairs = Json::array();
    for (const Json& source : reads) pairs.push_back(Json::array({source, (out / "copy.png").string()}));
    pairs.push_back(Json::array({(victim / "keep.png").string(), fifo.string()}));
    const Json many_pairs =
        Json(std::vector<Json>(list_max_items, Json::array({environ, (out / "many.png").string()})));
    const auto first_items = [](const Json& list, std::size_t count) {
        return Json(std::vector<Json>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count)));
    };
    constexpr std::size_t short_items = list_max_items / 10;
    constexpr auto bound = std::chrono::seconds(10);
    constexpr auto hang_bound = std::chrono::seconds(60);
    // Linear work takes 10 times the short call; work growing with the square, 100 times.
    constexpr int long_over_short_max = 30;

    for (const CommandSpec& spec : command_list()) {
        const std::string name(spec.name);
        Json valid = Json::object();
        for (const ArgKey& key : spec.args) valid[std::string(key.key)] = valid_value(key.type);
        std::vector<std::pair<std::string, Json>> calls{{"", valid}};
        for (const ArgKey& key : spec.args) {
            const std::string k(key.key);
            const bool write = writes_to(name, k);
            std::vector<Json> values;
            switch (key.type) {
                case ArgType::path:
                    values = write ? writes : reads;
                    values.emplace_back(huge_path);
                    break;
                case ArgType::paths: {
                    const Json& many = write ? many_writes : many_reads;
                    values = {first_items(many, short_items), many};
                    break;
                }
                case ArgType::path_pairs: values = {pairs, first_items(many_pairs, short_items), many_pairs}; break;
                default: break;
            }
            for (Json& value : values) {
                Json args = valid;
                args[k] = std::move(value);
                calls.emplace_back(k, std::move(args));
            }
        }
        std::chrono::steady_clock::duration short_took{};
        for (auto& [key, args] : calls) {
            const Json& value = key.empty() ? args : args[key];
            const std::size_t items = value.is_array() ? value.size() : 0;
            const std::string shown = key + " = " +
                                      (value.is_array()    ? "list of " + std::to_string(items)
                                       : value.is_string() ? clip_for_message(value.get_ref<const std::string&>(), 80)
                                                           : clip_for_message(value.dump(), 80));
            auto reply = std::make_shared<PromisedReply>();
            auto answer = reply->answer.get_future();
            const auto started = std::chrono::steady_clock::now();
            ASSERT_TRUE(dispatcher.dispatch_command(Request{name, std::move(args), reply, {}})) << name;
            const bool long_list = items == list_max_items;
            ASSERT_EQ(answer.wait_for(long_list ? hang_bound : bound), std::future_status::ready)
                << name << " " << shown << " gave no answer";
            const auto took = std::chrono::steady_clock::now() - started;
            if (items == short_items) short_took = took;
            if (long_list) {
                using ms = std::chrono::milliseconds;
                EXPECT_LE(took, short_took * long_over_short_max + std::chrono::seconds(1))
                    << name << " " << shown << " took " << std::chrono::duration_cast<ms>(took).count() << " ms, "
                    << short_items << " items " << std::chrono::duration_cast<ms>(short_took).count() << " ms";
            }
            const auto [ok, text] = answer.get();
            EXPECT_FALSE(leaks(text, secret)) << name << " " << shown << " handed out the environment";
        }
    }
    EXPECT_EQ(read_file_text(victim / "keep.png").value_or(""), "\x89PNG\r\n\x1a\nkeep");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Of the sources only the picture outside the roots is copied (photos are copied from anywhere).
    if (fs::exists(out / "copy.png")) {
        EXPECT_EQ(read_file_text(out / "copy.png").value_or(""), "\x89PNG\r\n\x1a\nkeep");
    }
    EXPECT_FALSE(fs::exists(out / "many.png"));
    set_shell_launcher(nullptr);
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kalemo::app
