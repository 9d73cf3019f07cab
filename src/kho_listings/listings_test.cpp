/*
 * Drives the listing commands, and the reads and downloads around them, through a real dispatcher
 * against the fake server. The first tests check what each scan keeps, drops and refuses after a
 * sync, and that listing fetches no item. The last two start more waiting work than both thread
 * pools have threads and then check that short commands still answer. These two depend on order:
 * block first, start the work, probe the pools, check that nothing has finished, and only then let
 * go.
 */
#include <gtest/gtest.h>

#include "kho/commands.hpp"
#include "kho/fetch.hpp"
#include "kho_listings/listings.hpp"
#include "kho/test_support.hpp"
#include "lib/dispatch.hpp"
#include "lib/encoding.hpp"
#include "lib/later.hpp"
#include "lib/runtime.hpp"
#include "lib/served_roots.hpp"
#include "typos/scan.hpp"
#include "elements/commands.hpp"
#include "elements/scan.hpp"
#include "layouts/commands.hpp"
#include "typos/commands.hpp"
#include "support/test_reply.hpp"

using namespace kalemo;
using namespace kalemo::kho;
using namespace kalemo::kho::testing;
using kalemo::testing::TestReply;

namespace {

// Swallows progress events; the tests judge a command by its reply alone.
struct NullChannel : Channel {
    void send(JsonText) override {}
};

// Just enough of a PNG to read its size: signature, chunk length 13, "IHDR", width, height and
// five zero bytes, which make up the 13 with the two sizes. There is no checksum and no pixel
// data, so it cannot be decoded as an image.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    // Highest byte first, as PNG stores numbers: 300 becomes 00 00 01 2c.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(5, '\0');
}

// A file the readers take for a PNG: the signature, then the test's own bytes.
std::string png_bytes(std::string_view rest) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(rest); }

std::string base64_of(const std::string& bytes) {
    return base64_encode({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// Members are built in this order and destroyed in reverse. The store needs the server's address
// and the folder, so both come before it; the dispatcher refers to the table and the runtime, so
// it comes last and goes first.
struct Listings : ::testing::Test {
    FakeStore server;
    fs::path root = fresh_dir("listings");
    std::unique_ptr<KhoStore> store = store_for(server, root);
    CommandTable table;
    Runtime runtime;
    Dispatcher dispatcher{table, runtime};

    Listings() {
        serve_root(root);  // the program serves its store's folder as it opens it
        // Reads the member at each call, so a test may reset or replace the store and the commands
        // registered here follow.
        auto access = [this] { return store.get(); };
        register_kho_commands(table, access);
        register_kho_listing_commands(table, access);
        register_elements_commands(table, access);
        register_typos_commands(table, access);
        register_layouts_commands(table, access);
        // This and blocking_ping are probes, one for each pool: an answer shows that the pool
        // still has a thread to give.
        table.add({.name = "ping", .run = RunOn::task, .handler = [](const Args&, CommandContext&) -> CommandResult {
                       return Json("pong");
                   }});
        table.add({.name = "blocking_ping",
                   .run = RunOn::blocking,
                   .handler = [](const Args&, CommandContext&) -> CommandResult { return Json("pong"); }});
    }
    // Returns at once with a reply that may still be open, so a test can pile up many commands
    // before it waits for any.
    std::shared_ptr<TestReply> start(std::string name, Json args = Json::object()) {
        auto reply = std::make_shared<TestReply>();
        auto channel = std::make_shared<NullChannel>();
        dispatcher.dispatch_command(
            Request{std::move(name), std::move(args), reply, [channel](std::uint64_t) { return channel; }});
        return reply;
    }
    // A reply that never comes marks the test as failed but does not stop it, so the caller may
    // see an empty text.
    std::shared_ptr<TestReply> call(std::string name, Json args = Json::object()) {
        auto reply = start(std::move(name), std::move(args));
        EXPECT_TRUE(reply->wait());
        return reply;
    }
    Json listed(const std::string& name) {
        auto reply = call(name);
        EXPECT_TRUE(reply->ok) << name << ": " << reply->text;
        // On failure an empty array stands in, so the caller's size check fails cleanly instead of
        // the parser throwing on an error text.
        return reply->ok ? Json::parse(reply->text) : Json::array();
    }
    void sync(const std::string& kind) {
        auto reply = call("kho_sync", {{"kind", kind}});
        // ASSERT leaves only this helper: after a failed sync the test goes on and its later
        // checks fail as well.
        ASSERT_TRUE(reply->ok) << reply->text;
    }
    // The path as the listings spell it: root, kind, "idx", then the rest.
    std::string idx(const std::string& kind, const std::string& rest) {
        return (root / kind / "idx" / fs::path(rest)).string();
    }
};

}  // namespace

// Nothing is published or synced, so the store has no catalogue to list from. Resetting it then
// makes access give null, which must be told apart from an empty store.
TEST_F(Listings, EveryScanBeforeItsFirstSyncIsEmptyAndWithoutAStoreUnavailable) {
    for (const char* name : {"kho_scan_layouts", "kho_scan_typos", "kho_scan_elements"}) {
        EXPECT_EQ(call(name)->text, "KHO_EMPTY") << name;
    }
    store.reset();
    for (const char* name : {"kho_scan_layouts", "kho_scan_typos", "kho_scan_elements"}) {
        EXPECT_EQ(call(name)->text, "KHO_UNAVAILABLE") << name;
    }
}

// Rose's plates are in its item but not on disk, tulip's is on disk but not in its item, and ghost
// has an index file but no item. The listing must trust the item for plates and the catalogue for
// membership.
TEST_F(Listings, LayoutsComeFromTheIndexFolderWithPlatesTheirItemsList) {
    TestItem rose{.cat = "flowers",
                  .id = "rose",
                  .obj = "o-rose",
                  .ph = "p1",
                  .files = {{"flowers/rose.bg.jpg", "BG"}, {"flowers/rose.fg.png", "FG"}}};
    TestItem tulip{.cat = "flowers", .id = "tulip", .obj = "o-tulip", .ph = "p2", .files = {{"flowers/tulip.x", "X"}}};
    const std::vector<std::pair<std::string, std::string>> index = {
        {"flowers/rose.json", R"({"photoSlots":[{},{}],"added":"2025-02-01"})"},
        {"flowers/tulip.json", R"({"source":"/etc/hostname"})"},
        {"flowers/tulip.bg.jpg", "on disk, not in the item"},
        {"flowers/ghost.json", "{}"}};
    publish(server, "layout", "v1", {rose, tulip}, index);
    // publish has no way to set "added", so the catalogue is built again and replaces the first
    // one. It needs the same index archive, or its size and sum would not describe the one being
    // served.
    std::string archive = make_archive(index);
    Json catalog = catalog_json("layout", "v1", {rose, tulip}, &archive, index);
    // Items keep the order they were given in, so 1 is tulip. Its index file has no date, which
    // leaves room for this one.
    catalog["items"][1]["added"] = "2024-01-01";
    server.set_catalog("layout", catalog);
    sync("layout");
    // Counted after the sync, so any later growth would come from the listing.
    const std::size_t requests = server.log().size();

    Json layouts = listed("kho_scan_layouts");
    ASSERT_EQ(layouts.size(), 2u) << layouts.dump();
    EXPECT_EQ(layouts[0]["id"], "flowers/rose");
    EXPECT_EQ(layouts[0]["slotCount"], 2);
    EXPECT_EQ(layouts[0]["added"], "2025-02-01");
    EXPECT_EQ(layouts[0]["bgPath"], idx("layout", "flowers/rose.bg.jpg"));
    EXPECT_EQ(layouts[0]["fgPath"], idx("layout", "flowers/rose.fg.png"));
    // The path is reported although no file is there yet: the plate is still inside the payload on
    // the server.
    EXPECT_FALSE(fs::exists(idx("layout", "flowers/rose.bg.jpg")));
    EXPECT_EQ(layouts[1]["id"], "flowers/tulip");
    // The file on disk does not count, because tulip's item lists no plate.
    EXPECT_EQ(layouts[1]["bgPath"], nullptr);
    EXPECT_EQ(layouts[1]["added"], "2024-01-01");
    EXPECT_EQ(layouts[1]["sourcePath"], nullptr);
    // A listing never reaches the server.
    EXPECT_EQ(server.log().size(), requests);
}

// One typo out of three records survives: "orphan" has a preview but no item, and "../esc" matches
// no item either.
TEST_F(Listings, TyposCountListedFilesAndTheirImagesAreFetchedWhenRead) {
    TestItem wed{.cat = "cards",
                 .id = "wed",
                 .obj = "o-wed",
                 .ph = "p1",
                 .files = {{"cards/wed.deco.png", png_bytes("DECO")}, {"cards/wed.e0.png", png_bytes("E0")}}};
    publish(
        server, "typo", "v1", {wed},
        {{"cards/typos.json", R"([{"id":"wed","deco":true,"parts":true,"elements":[{},{}],"source":"/etc/hostname"},)"
                              R"({"id":"orphan"},{"id":"../esc"}])"},
         {"cards/wed.preview.png", "P"},
         {"cards/orphan.preview.png", "P"}});
    sync("typo");
    Json typos = listed("kho_scan_typos");
    ASSERT_EQ(typos.size(), 1u) << typos.dump();
    EXPECT_EQ(typos[0]["id"], "cards/wed");
    EXPECT_EQ(typos[0]["decoPath"], idx("typo", "cards/wed.deco.png"));
    // The record has two elements, but the item lists a file for e0 only, so only that part gets a
    // path.
    EXPECT_EQ(typos[0]["partPaths"], Json({{"e0", idx("typo", "cards/wed.e0.png")}}));
    EXPECT_EQ(typos[0]["sourcePath"], nullptr);
    // The deco and part paths above came from the item's file list alone; no payload was asked
    // for.
    EXPECT_EQ(server.count("/v3/kho/item"), 0u);

    // The artwork lies in the item's payload: the first read fetches it.
    auto read_deco = [&](const std::string& path) {
        return wait_for_later<typos::TypoImage>(
            [&](auto done) { typos::read_typo_deco(store.get(), path, std::move(done)); });
    };
    EXPECT_EQ(read_deco(idx("typo", "cards/wed.deco.png")), "data:image/png;base64," + base64_of(png_bytes("DECO")));
    // No item lists this name, so the read ends with no image and the download count below stays
    // at one.
    EXPECT_EQ(read_deco(idx("typo", "cards/none.deco.png")), std::nullopt);
    EXPECT_EQ(server.count("/v3/kho/item", "obj", "o-wed"), 1u);
}

// Six items go in and three come out. "escape" climbs out of the folder, "rooted" is absolute and
// "empty" has no files; "up" stays, since its category is odd but its file's path is good.
TEST_F(Listings, ElementsFollowTheCatalogueAndRefuseUnsafeNames) {
    auto item = [](std::string cat, std::string id, std::vector<std::pair<std::string, std::string>> files) {
        // The id is copied, not moved, because obj is built from it two fields further on.
        return TestItem{.cat = std::move(cat),
                        .id = id,
                        .obj = "o-" + std::to_string(std::hash<std::string>{}(id)),
                        .ph = "p",
                        .files = std::move(files)};
    };
    std::vector<TestItem> items = {
        item("flowers", "rose", {{"flowers/rose.png", png_bytes("ROSE")}}),
        item("", "leaf", {{"leaf.png", "LEAF"}}),
        item("flowers", "escape", {{"../a.png", "A"}}),
        item("flowers", "rooted", {{"/etc/a.png", "A"}}),
        item("flowers", "empty", {}),
        item("..", "up", {{"ok/up.png", "UP"}}),
    };
    publish(server, "element", "v1", items,
            {{"flowers/rose.thumb.png", png_header(300, 150)}, {"up.thumb.png", png_header(10, 10)}});
    sync("element");
    Json elements = listed("kho_scan_elements");
    ASSERT_EQ(elements.size(), 3u) << elements.dump();
    // The thumbnail is 300 by 150, hence the ratio 2.0, while the path points to the full image,
    // which has not been fetched.
    EXPECT_EQ(elements[0], Json({{"id", "flowers/rose"},
                                 {"category", "flowers"},
                                 {"name", "rose"},
                                 {"ratioWH", 2.0},
                                 {"path", idx("element", "flowers/rose.png")},
                                 {"isPsd", false},
                                 {"thumbPath", idx("element", "flowers/rose.thumb.png")}}));
    EXPECT_EQ(elements[1]["id"], "/leaf");
    // Leaf has no thumbnail to measure, so the ratio stays at 1.0.
    EXPECT_EQ(elements[1]["ratioWH"], 1.0);
    EXPECT_EQ(elements[1]["thumbPath"], nullptr);
    // "../up.thumb.png" is not one safe path: no thumbnail, although up.thumb.png exists beside idx.
    EXPECT_EQ(elements[2]["id"], "../up");
    EXPECT_EQ(elements[2]["thumbPath"], nullptr);
    EXPECT_EQ(elements[2]["path"], idx("element", "ok/up.png"));

    // Reads by the very path the listing gave, which shows that a listed path is enough to get the
    // image from the store.
    auto image = wait_for_later<elements::ElementImage>([&](auto done) {
        elements::read_element_image(store.get(), elements[0]["path"].get<std::string>(), std::move(done));
    });
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(*image, "data:image/png;base64," + base64_of(png_bytes("ROSE")));
}

// Downloads that hang must not keep listings from answering. The ensures are started first, so
// they are already queued or waiting when the scans and pings arrive.
TEST_F(Listings, ManyScansAnswerWhileEveryEnsureWaitsOnStalledDownloads) {
    std::vector<TestItem> items;
    for (int n = 1; n <= 6; ++n) {
        std::string s = std::to_string(n);
        items.push_back(
            {.cat = "c", .id = "i" + s, .obj = "o" + s, .ph = "p" + s, .files = {{"c/i" + s + ".png", "x"}}});
    }
    for (const char* kind : {"layout", "typo", "element"}) {
        // One index serves all three kinds: the layout scan keeps i1.json, the typo scan reads
        // typos.json, and neither finds more than i1. Elements come from the catalogue, so all six
        // are listed.
        publish(server, kind, "v1", items,
                {{"c/i1.json", "{}"}, {"c/typos.json", R"([{"id":"i1"}])"}, {"c/i1.preview.png", "p"}});
        sync(kind);
    }
    // Holds back every item payload until release_stalls; other requests get nullopt and are
    // answered as usual. The items are copied in, as the hook runs on the server's threads.
    server.set_hook([items](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.path != "/v3/kho/item") return std::nullopt;
        for (const auto& item : items)
            if (r.json.value("obj", "") == item.obj)
                return HttpResponse{.body = item.payload(), .mode = HttpResponse::Mode::stall};
        return std::nullopt;
    });
    // The same folder with a new store whose item limit is 60 seconds, so the stalled downloads do
    // not time out while the scans run. There is no second sync: the catalogues must come from
    // what the first store left under root.
    store = store_for(server, root,
                      {.connect = std::chrono::milliseconds(5000),
                       .catalog = std::chrono::milliseconds(3000),
                       .index = std::chrono::milliseconds(3000),
                       .item = std::chrono::milliseconds(60000)});
    // Twice the threads of both pools, and at least 64: 8 and 16 threads give 64, 20 and 30 give
    // 100. If an ensure or a scan held a thread while waiting, the pools would run dry.
    const std::size_t many = std::max<std::size_t>(64, 2 * (Runtime::task_threads() + Runtime::blocking_threads()));
    std::vector<std::shared_ptr<TestReply>> ensures, scans;
    // Each ensure wants i1, i2 and one of i3 to i6, so all six items are in use and many ensures
    // wait for the same download.
    for (std::size_t n = 0; n < many; ++n)
        ensures.push_back(start("kho_ensure", {{"kind", "element"},
                                               {"ids", {"c/i1", "c/i2", "c/i" + std::to_string(3 + n % 4)}},
                                               {"onEvent", Json{{"__kfChannel", 1u}}}}));
    const char* names[] = {"kho_scan_layouts", "kho_scan_typos", "kho_scan_elements"};
    for (std::size_t n = 0; n < many; ++n) scans.push_back(start(names[n % 3]));
    for (const char* name : {"ping", "blocking_ping"}) EXPECT_EQ(call(name)->text, "\"pong\"") << name;
    for (std::size_t n = 0; n < scans.size(); ++n) {
        ASSERT_TRUE(scans[n]->wait()) << names[n % 3];
        EXPECT_TRUE(scans[n]->ok) << scans[n]->text;
        // n % 3 == 2 is the element scan with its six items; the other two list i1 alone.
        EXPECT_EQ(Json::parse(scans[n]->text).size(), n % 3 == 2 ? 6u : 1u) << names[n % 3];
    }
    // The downloads are still held at this point, so the scans above cannot have been waiting for
    // them.
    for (auto& e : ensures) EXPECT_FALSE(e->answered);
    server.server().release_stalls();
    for (auto& e : ensures) {
        ASSERT_TRUE(e->wait());
        EXPECT_EQ(e->text, "[]");
    }
}

TEST_F(Listings, ManyStoreReadsOfALockedItemHoldNoPoolThreadAndAllFinish) {
    // "BG" is a literal of its own because B is a hex digit: written straight after \xff it would
    // be taken into the escape.
    const std::string jpeg = std::string("\xff\xd8\xff", 3) + "BG";
    const TestItem element{.cat = "c", .id = "e", .obj = "o-e", .ph = "p-e", .files = {{"c/e.png", png_bytes("E")}}};
    const TestItem typo{.cat = "c", .id = "t", .obj = "o-t", .ph = "p-t", .files = {{"c/t.deco.png", png_bytes("T")}}};
    const TestItem layout{.cat = "c",
                          .id = "l",
                          .obj = "o-l",
                          .ph = "p-l",
                          .files = {{"c/l.bg.jpg", jpeg}, {"c/l.fg.png", png_bytes("F")}, {"c/m.png", png_bytes("M")}}};
    // Published without index files, so the sync also has to accept a catalogue that has no
    // "index" key.
    publish(server, "element", "v1", {element});
    publish(server, "typo", "v1", {typo});
    publish(server, "layout", "v1", {layout});
    for (const char* kind : {"element", "typo", "layout"}) sync(kind);
    // Another reader holds each item while it fetches it.
    std::vector<AsyncLock::Held> held;
    // The locks go by obj, so these three cover all the reads below, three of which share the
    // layout's item.
    for (const char* obj : {"o-e", "o-t", "o-l"}) held.push_back(store->item_lock(obj)->acquire_blocking());

    struct Read {
        const char* command;
        Json args;
        std::string answer;
    };
    // The five commands that read store files, with the exact answer each must give. The sibling
    // read starts from c/l.json, which is never published: here the path only shows where "m.png"
    // is to be found.
    const Read reads[] = {
        {"read_element_image",
         {{"path", idx("element", "c/e.png")}},
         "data:image/png;base64," + base64_of(png_bytes("E"))},
        {"read_typo_deco",
         {{"path", idx("typo", "c/t.deco.png")}},
         "data:image/png;base64," + base64_of(png_bytes("T"))},
        {"read_layout_bg_path", {{"path", idx("layout", "c/l.bg.jpg")}}, "data:image/jpeg;base64," + base64_of(jpeg)},
        {"read_layout_fg_path",
         {{"path", idx("layout", "c/l.fg.png")}},
         "data:image/png;base64," + base64_of(png_bytes("F"))},
        {"read_layout_sibling",
         {{"path", idx("layout", "c/l.json")}, {"name", "m.png"}},
         "data:image/png;base64," + base64_of(png_bytes("M"))},
    };
    // More reads than both pools have threads, every one waiting for its item.
    const std::size_t many = 2 * (Runtime::task_threads() + Runtime::blocking_threads());
    std::vector<std::shared_ptr<TestReply>> waiting;
    // Cycles through the five reads, so each kind of read is waiting many times over.
    for (std::size_t n = 0; n < many; ++n) waiting.push_back(start(reads[n % 5].command, reads[n % 5].args));
    // Were waiting reads to keep their threads, these would find none free and never answer.
    for (const char* name : {"blocking_ping", "ping", "blocking_ping"}) EXPECT_EQ(call(name)->text, "\"pong\"") << name;
    // The locks are still held, so a reply here would mean that a read went past its item's lock.
    for (const auto& reply : waiting) EXPECT_FALSE(reply->answered);

    // Lets go of all three locks at once; until then none of the waits below could end.
    held.clear();
    for (std::size_t n = 0; n < many; ++n) {
        ASSERT_TRUE(waiting[n]->wait()) << reads[n % 5].command;
        EXPECT_TRUE(waiting[n]->ok) << reads[n % 5].command << ": " << waiting[n]->text;
        // A reply's text is JSON, so the expected string is dumped too, which adds the quotes.
        EXPECT_EQ(waiting[n]->text, Json(reads[n % 5].answer).dump()) << reads[n % 5].command;
    }
    // Many reads, one download per item: the first to get the lock fetches the payload and the
    // others find it in place.
    for (const char* obj : {"o-e", "o-t", "o-l"}) EXPECT_EQ(server.count("/v3/kho/item", "obj", obj), 1u) << obj;
}
