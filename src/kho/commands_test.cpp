/*
 * Drives the store commands through a real Dispatcher against a fake server, as the page would,
 * and compares the exact reply texts. The fixture registers the commands on a fresh store; a test
 * publishes a catalogue, syncs it with kho_sync and then calls the other commands, which find only
 * what has been synced. Server hooks drop or stall single downloads to bring about offline and
 * waiting states. Progress messages gather in one shared channel, and the server's request counts
 * show which items were really fetched.
 */
#include <gtest/gtest.h>

#include "cache/commands.hpp"
#include "kho/commands.hpp"
#include "layouts/commands.hpp"
#include "psd/commands.hpp"
#include "kho/fetch.hpp"
#include "kho/test_support.hpp"
#include "lib/dispatch.hpp"
#include "lib/runtime.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"
#include "support/config_home.hpp"
#include "support/test_reply.hpp"

using namespace kalemo;
using namespace kalemo::kho;
using namespace kalemo::kho::testing;
using kalemo::testing::TestReply;

namespace {

// Messages can arrive from several download threads, so the list is changed under a mutex. The
// tests compare it once the reply is in, when the job has sent its last progress.
struct TestChannel : Channel {
    std::mutex mutex;
    std::vector<std::string> messages;
    void send(JsonText message) override {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message.text));
    }
};

// The dispatcher refers to table and runtime, so both are declared before it and destroyed after
// it.
struct Commands : ::testing::Test {
    FakeStore server;
    fs::path root = fresh_dir("commands");
    std::unique_ptr<KhoStore> store = store_for(server, root);
    CommandTable table;
    Runtime runtime;
    Dispatcher dispatcher{table, runtime};
    std::shared_ptr<TestChannel> channel = std::make_shared<TestChannel>();

    Commands() {
        // Reads the store member at each call, so a test can replace or reset the store without
        // registering the commands again.
        register_kho_commands(table, [this] { return store.get(); });
        // Commands of the same pools: layer extraction, cache walks and layout image reads.
        register_psd_commands(table);
        cache::register_cache_commands(table);
        register_layouts_commands(table);
        // Runs on the task pool, as its counterpart for the blocking pool below.
        table.add({.name = "ping", .run = RunOn::task, .handler = [](const Args&, CommandContext&) -> CommandResult {
                       return Json("pong");
                   }});
        // Stands for the blocking-pool commands (layer extraction, cache walks, layout reads).
        table.add({.name = "blocking_ping",
                   .run = RunOn::blocking,
                   .handler = [](const Args&, CommandContext&) -> CommandResult { return Json("pong"); }});
    }
    // Returns without waiting, so a test can have many commands open at once. Whatever channel id
    // a command asks for, it gets the fixture's channel.
    std::shared_ptr<TestReply> start(std::string name, Json args) {
        auto reply = std::make_shared<TestReply>();
        auto ch = channel;
        dispatcher.dispatch_command(
            Request{std::move(name), std::move(args), reply, [ch](std::uint64_t) { return ch; }});
        return reply;
    }
    std::shared_ptr<TestReply> call(std::string name, Json args = Json::object()) {
        auto reply = start(std::move(name), std::move(args));
        EXPECT_TRUE(reply->wait());
        return reply;
    }
    static Json ensure_args(const std::string& kind, std::vector<std::string> ids) {
        return Json{{"kind", kind}, {"ids", ids}, {"onEvent", Json{{"__kfChannel", 1u}}}};
    }
};

// All names follow from n: numbered(3) has the store id "c/i3", the obj "o3" and one file
// "c/i3.png" holding "img3".
TestItem numbered(int n) {
    std::string s = std::to_string(n);
    return {.cat = "c", .id = "i" + s, .obj = "o" + s, .ph = "p" + s, .files = {{"c/i" + s + ".png", "img" + s}}};
}

}  // namespace

// Ten items make batches of four, four and two. Item 3 loses its connection in the first batch
// while 1, 2 and 4 finish; items 5 to 10 are then failed without a request.
TEST_F(Commands, EnsureRunsBatchesOfFourAndStopsReachingOutWhenOffline) {
    std::vector<TestItem> items;
    for (int n = 1; n <= 10; ++n) items.push_back(numbered(n));
    publish(server, "layout", "v1", items);
    ASSERT_TRUE(call("kho_sync", {{"kind", "layout"}})->ok);
    server.set_hook([](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.json.value("obj", "") == "o3") return HttpResponse{.mode = HttpResponse::Mode::drop};
        return std::nullopt;
    });
    std::vector<std::string> ids;
    for (int n = 1; n <= 10; ++n) ids.push_back("c/i" + std::to_string(n));
    // Neither the repeat nor the unknown id may reach the work list, which is why the total below
    // is 10 and not 12.
    ids.insert(ids.begin() + 2, "c/i1");   // a repeat
    ids.insert(ids.begin(), "c/unknown");  // not in the catalogue
    auto reply = call("kho_ensure", ensure_args("layout", ids));
    ASSERT_TRUE(reply->ok) << reply->text;
    EXPECT_EQ(reply->text,
              R"([{"id":"c/i3","error":"OFFLINE"},{"id":"c/i5","error":"OFFLINE"},{"id":"c/i6","error":"OFFLINE"},)"
              R"({"id":"c/i7","error":"OFFLINE"},{"id":"c/i8","error":"OFFLINE"},{"id":"c/i9","error":"OFFLINE"},)"
              R"({"id":"c/i10","error":"OFFLINE"}])");
    // The first batch counts one by one, the skipped batches in one step each: 4, 8, 10.
    std::vector<std::string> expected = {
        R"({"done":0,"total":10})", R"({"done":1,"total":10})", R"({"done":2,"total":10})", R"({"done":3,"total":10})",
        R"({"done":4,"total":10})", R"({"done":8,"total":10})", R"({"done":10,"total":10})"};
    EXPECT_EQ(channel->messages, expected);
    for (int n : {5, 6, 9}) EXPECT_EQ(server.count("/v3/kho/item", "obj", "o" + std::to_string(n)), 0u);
    // The repeated id led to a single request.
    EXPECT_EQ(server.count("/v3/kho/item", "obj", "o1"), 1u);

    channel->messages.clear();
    auto none = call("kho_ensure", ensure_args("typo", {"a"}));  // no catalogue cached
    EXPECT_EQ(none->text, "[]");
    EXPECT_EQ(channel->messages, std::vector<std::string>{R"({"done":0,"total":0})"});
    // Kinds are matched by exact case.
    EXPECT_EQ(call("kho_ensure", ensure_args("Layout", {}))->text, "BAD_REQUEST");
}

TEST_F(Commands, ManyConcurrentEnsuresFinishWithoutStarvingOtherCommands) {
    std::vector<TestItem> items;
    for (int n = 1; n <= 6; ++n) items.push_back(numbered(n));
    publish(server, "element", "v1", items);
    ASSERT_TRUE(call("kho_sync", {{"kind", "element"}})->ok);
    // Every download is held until released, so all ensures wait on the network or on locks.
    server.set_hook([items](const HttpRequest& r) -> std::optional<HttpResponse> {
        // Catalogue and index requests go through as usual; only item downloads are stalled.
        if (r.path != "/v3/kho/item") return std::nullopt;
        for (const auto& item : items)
            if (r.json.value("obj", "") == item.obj)
                return HttpResponse{.body = item.payload(), .mode = HttpResponse::Mode::stall};
        return std::nullopt;
    });
    // The new store on the same root must find the synced catalogue again, or the ensures would
    // answer "[]" at once. Its item timeout of 60 seconds keeps the stalled downloads from failing
    // while the other commands are tried.
    store = store_for(server, root,
                      {.connect = std::chrono::milliseconds(5000),
                       .catalog = std::chrono::milliseconds(3000),
                       .index = std::chrono::milliseconds(3000),
                       .item = std::chrono::milliseconds(60000)});
    std::vector<std::shared_ptr<TestReply>> ensures;
    // More ensures than either pool has threads, all waiting on item locks or the network.
    const std::size_t many = std::max<std::size_t>(64, 2 * (Runtime::task_threads() + Runtime::blocking_threads()));
    for (std::size_t n = 0; n < many; ++n)
        ensures.push_back(
            start("kho_ensure", ensure_args("element", {"c/i1", "c/i2", "c/i" + std::to_string(3 + n % 4)})));
    // Commands of both pools and of the main thread still answer while every ensure waits.
    for (const char* name : {"ping", "blocking_ping", "ping", "blocking_ping"}) {
        auto answer = call(name);
        EXPECT_TRUE(answer->answered) << name;
        EXPECT_EQ(answer->text, "\"pong\"") << name;
    }
    // The files do not exist, so these commands may fail; what counts is that they answer at all.
    const std::string missing = (root / "missing.psd").string();
    serve_root(root);  // the layout reads go to the disk, not to a refusal
    const std::pair<const char*, Json> others[] = {
        {"psd_extract_layers", {{"path", missing}, {"outDir", (root / "layers").string()}}},
        {"cache_info", Json::object()},
        {"read_layout_bg_path", {{"path", (root / "missing.json").string()}}},
        {"read_layout_sibling", {{"path", (root / "missing.json").string()}, {"name", "a.png"}}},
    };
    for (const auto& [name, args] : others) EXPECT_TRUE(call(name, args)->answered) << name;
    EXPECT_TRUE(call("kho_local", {{"kind", "element"}})->ok);
    // Shows that the answers above came while all the ensures were still waiting, not after they
    // had ended.
    for (auto& e : ensures) EXPECT_FALSE(e->answered);
    server.server().release_stalls();
    for (auto& e : ensures) {
        ASSERT_TRUE(e->wait());
        EXPECT_TRUE(e->ok);
        EXPECT_EQ(e->text, "[]");
    }
    // With 64 ensures item 1 is wanted 64 times and item 3 sixteen times, yet each is fetched
    // once: those waiting on the lock find the cached copy.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(server.count("/v3/kho/item", "obj", "o" + std::to_string(n)), 1u) << n;
}

TEST_F(Commands, LocalStatusLegacyAndFonts) {
    EXPECT_EQ(call("kho_local", {{"kind", "layout"}})->text,
              R"({"enabled":true,"ready":false,"version":"","count":0})");
    EXPECT_EQ(call("kho_local", {{"kind", "Layout"}})->text, "BAD_REQUEST");
    EXPECT_EQ(call("kho_font_catalog")->text, "null");
    EXPECT_EQ(call("kho_font_data", {{"file", "x.otf"}})->text, "KHO_EMPTY");

    // With an empty cat the store id is the bare id. The file inside has another name than the id,
    // so kho_font_data below has to fall back to the first entry.
    TestItem font{.cat = "", .id = "Serif.OTF", .obj = "f1", .ph = "pf", .files = {{"fonts/serif.otf", "OTTO"}}};
    publish(server, "font", "f-v1", {font});
    auto catalog = catalog_json("font", "f-v1", {font});
    catalog["names"] = {{"Serif", {{"file", "Serif.OTF"}, {"status", "ok"}}}};
    server.set_catalog("font", catalog);
    EXPECT_EQ(call("kho_sync", {{"kind", "font"}})->text, R"({"version":"f-v1","changed":true,"count":1})");
    EXPECT_EQ(call("kho_local", {{"kind", "font"}})->text,
              R"({"enabled":true,"ready":true,"version":"f-v1","count":1})");
    // lookup is null because the catalogue has none, and names comes back as it was published.
    EXPECT_EQ(
        call("kho_font_catalog")->text,
        R"({"files":[{"id":"Serif.OTF"}],"lookup":null,"names":{"Serif":{"file":"Serif.OTF","status":"ok"}},"version":"f-v1"})");
    // The media type comes from the requested name, where ".OTF" matches in upper case too; the
    // data is the "OTTO" of the published file in base64.
    EXPECT_EQ(call("kho_font_data", {{"file", "Serif.OTF"}})->text, "\"data:font/otf;base64,T1RUTw==\"");
    EXPECT_EQ(call("kho_font_data", {{"file", "nope.ttf"}})->text, "NOT_FOUND");

    fs::path legacy = fresh_dir("legacy-cmd");
    // A folder the user never chose in the folder dialog is refused, and the store keeps none.
    const kalemo::testing::ScopedConfigHome config(fresh_dir("config"));
    // The folder exists but is not among the chosen ones of the fresh config folder, so the
    // refusal is about the grant and not about the path.
    EXPECT_EQ(call("kho_set_legacy", {{"kind", "layout"}, {"dir", legacy.string()}})->text,
              "Thư mục chưa được chọn trong hộp chọn thư mục: " + legacy.string());
    EXPECT_EQ(store->legacy_folder("layout"), std::nullopt);
    // Once the choice is recorded, the same call goes through.
    record_chosen_folder(legacy);
    EXPECT_EQ(call("kho_set_legacy", {{"kind", "layout"}, {"dir", legacy.string()}})->text, "null");
    EXPECT_EQ(store->legacy_folder("layout"), legacy);
    // A path that is not a directory succeeds and clears the folder set just before.
    EXPECT_EQ(call("kho_set_legacy", {{"kind", "layout"}, {"dir", (legacy / "missing").string()}})->text, "null");
    EXPECT_EQ(store->legacy_folder("layout"), std::nullopt);
    EXPECT_EQ(call("kho_set_legacy", {{"kind", "fonts"}, {"dir", nullptr}})->text, "BAD_REQUEST");
}

TEST_F(Commands, WithoutAStoreEveryCommandSaysUnavailable) {
    // The accessor now gives nullptr to the commands registered earlier.
    store.reset();
    EXPECT_EQ(call("kho_local", {{"kind", "typo"}})->text, "KHO_UNAVAILABLE");
    EXPECT_EQ(call("kho_set_legacy", {{"kind", "typo"}})->text, "KHO_UNAVAILABLE");
    EXPECT_EQ(call("kho_sync", {{"kind", "typo"}})->text, "KHO_UNAVAILABLE");
    // Reads the same to the page as a font catalogue that was never synced.
    EXPECT_EQ(call("kho_font_catalog")->text, "null");
    // Reading a file without a store is reported as a missing file, not as an unavailable store.
    EXPECT_EQ(read_store_file(nullptr, root / "typo" / "idx" / "a.png").error().kind, StoreReadError::Kind::not_found);
}
