#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sys/stat.h>

#include "kho/fetch.hpp"
#include "kho/maintenance.hpp"
#include "kho/test_support.hpp"
#include "lib/files.hpp"

using namespace kalemo::kho;
using namespace kalemo::kho::testing;
namespace fs = std::filesystem;

namespace {

const TestItem rose{.cat = "flowers",
                    .id = "rose",
                    .obj = "o-rose",
                    .ph = "ph1",
                    .files = {{"flowers/rose.bg.jpg", "BG-rose"}, {"flowers/rose.fg.png", "FG-rose"}}};
const TestItem tulip{
    .cat = "flowers", .id = "tulip", .obj = "o-tulip", .ph = "ph2", .files = {{"flowers/tulip.bg.jpg", "BG-tulip"}}};
const std::vector<std::pair<std::string, std::string>> index_files = {{"flowers/rose.json", "{\"r\":1}"},
                                                                      {"flowers/tulip.json", "{\"t\":1}"}};

struct StoreFixture : ::testing::Test {
    FakeStore server;
    fs::path root = fresh_dir("fetch");
    std::unique_ptr<KhoStore> store = store_for(server, root);
};

std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) out.insert(it->path().lexically_relative(dir).generic_string());
    return out;
}

std::expected<void, std::string> ensure_and_wait(KhoStore* store, const std::string& kind, const std::string& id,
                                                 KItem item) {
    std::promise<std::expected<void, std::string>> done;
    auto answer = done.get_future();
    ensure_item_task(store, kind, id, std::move(item), [&](auto result) { done.set_value(std::move(result)); });
    return answer.get();
}

}  // namespace

TEST_F(StoreFixture, FirstSyncRepeatSyncAndChangedCatalogue) {
    publish(server, "layout", "v1", {rose, tulip}, index_files);
    auto first = sync_catalog(store.get(), "layout");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->changed);
    EXPECT_EQ(server.count("/v3/kho/catalog", "part", "index"), 1u);
    EXPECT_EQ(files_under(root / "layout" / "idx"), (std::set<std::string>{"flowers/rose.json", "flowers/tulip.json"}));
    EXPECT_TRUE(fs::exists(root / "layout" / "catalog.json"));

    // Both items fetched once, so the next sync has payloads to keep or prune.
    ASSERT_TRUE(ensure_item(store.get(), "layout", *find_catalog_item(*first->catalog, "flowers/rose")));
    ASSERT_TRUE(ensure_item(store.get(), "layout", *find_catalog_item(*first->catalog, "flowers/tulip")));

    auto again = sync_catalog(store.get(), "layout");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->changed);
    EXPECT_EQ(server.count("/v3/kho/catalog", "part", "index"), 1u);
    EXPECT_EQ(files_under(root / "layout" / "i"), (std::set<std::string>{"o-rose.kqi", "o-tulip.kqi"}));

    // v2: tulip is gone, rose changed its payload (another size), a new index drops a file.
    TestItem rose2 = rose;
    rose2.files[0].second = "BG-rose-second-edition";
    publish(server, "layout", "v2", {rose2}, {{"flowers/rose.json", "{\"r\":2}"}});
    fs::create_directories(root / "layout" / "i");
    kalemo::atomic_write(root / "layout" / "i" / "README", std::string_view("kept"));
    auto changed = sync_catalog(store.get(), "layout");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_TRUE(changed->changed);
    EXPECT_EQ(server.count("/v3/kho/catalog", "part", "index"), 2u);
    EXPECT_EQ(files_under(root / "layout" / "idx"), (std::set<std::string>{"flowers/rose.json"}));
    EXPECT_EQ(text_of(*kalemo::read_file_bytes(root / "layout" / "idx" / "flowers" / "rose.json")), "{\"r\":2}");
    EXPECT_EQ(files_under(root / "layout" / "i"), (std::set<std::string>{"README"}));

    // A new version with an unchanged index: changed, no index request; the kept payload stays.
    ASSERT_TRUE(ensure_item(store.get(), "layout", *find_catalog_item(*changed->catalog, "flowers/rose")));
    auto archive = make_archive({{"flowers/rose.json", "{\"r\":2}"}});
    server.set_catalog("layout", catalog_json("layout", "v3", {rose2}, &archive, {{"flowers/rose.json", "{\"r\":2}"}}));
    auto v3 = sync_catalog(store.get(), "layout");
    ASSERT_TRUE(v3);
    EXPECT_TRUE(v3->changed);
    EXPECT_EQ(server.count("/v3/kho/catalog", "part", "index"), 2u);
    EXPECT_TRUE(fs::exists(root / "layout" / "i" / "o-rose.kqi"));
}

TEST_F(StoreFixture, RefusedCataloguesLeaveThePreviousStateWhole) {
    publish(server, "layout", "v1", {rose}, index_files);
    ASSERT_TRUE(sync_catalog(store.get(), "layout"));
    const auto before = text_of(*kalemo::read_file_bytes(root / "layout" / "catalog.json"));

    auto wrong_kind = catalog_json("Layout", "v2", {rose});
    auto no_obj = catalog_json("layout", "v2", {rose});
    no_obj["items"][0].erase("obj");
    auto dup = std::string(R"({"kind":"layout","kind":"layout","version":"v2","items":[]})");
    std::string hostile_index = make_archive({{"../escape.txt", "x"}});
    auto hostile = catalog_json("layout", "v2", {rose}, &hostile_index, {});
    std::string upper_index = make_archive(index_files);
    auto upper = catalog_json("layout", "v2", {rose}, &upper_index, index_files);
    std::string h = upper["index"]["sha256"];
    for (auto& c : h) c = static_cast<char>(std::toupper(c));
    upper["index"]["sha256"] = h;

    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string error;
    } cases[] = {
        {"kind in other letter case", [&] { server.set_catalog("layout", wrong_kind); }, "KHO_BAD"},
        {"item without obj", [&] { server.set_catalog("layout", no_obj); }, "KHO_BAD"},
        {"a member given twice",
         [&] { server.set_hook([&](const HttpRequest&) { return HttpResponse{.body = dup}; }); }, "KHO_BAD"},
        {"index entry escaping idx",
         [&] {
             server.set_catalog("layout", hostile);
             server.set_index("layout", hostile_index);
         },
         "KHO_BAD"},
        {"index hash in upper case",
         [&] {
             server.set_catalog("layout", upper);
             server.set_index("layout", upper_index);
         },
         "KHO_STALE"},
        {"index request offline",
         [&] {
             server.set_catalog("layout", upper);
             server.set_hook([](const HttpRequest& r) -> std::optional<HttpResponse> {
                 if (r.json.contains("part")) return HttpResponse{.mode = HttpResponse::Mode::drop};
                 return std::nullopt;
             });
         },
         "OFFLINE"},
    };
    for (auto& c : cases) {
        server.set_hook(nullptr);
        c.setup();
        auto result = sync_catalog(store.get(), "layout");
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_EQ(text_of(*kalemo::read_file_bytes(root / "layout" / "catalog.json")), before) << c.what;
        EXPECT_EQ(store->cached_catalog("layout")->catalog.version, "v1") << c.what;
    }
    EXPECT_FALSE(fs::exists(root / "layout" / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
}

TEST_F(StoreFixture, DownloadChecksTheContentTagAndNeverWritesOutsideTheRoot) {
    publish(server, "element", "v1", {rose});
    auto synced = sync_catalog(store.get(), "element");
    ASSERT_TRUE(synced);
    KItem item = *find_catalog_item(*synced->catalog, "flowers/rose");

    server.set_item("o-rose", rose.payload(), "PH1");  // differs only in letter case
    EXPECT_EQ(download_item(store.get(), "element", item).error(), "KHO_STALE");
    server.set_item("o-rose", "not an archive", "ph1");
    EXPECT_EQ(download_item(store.get(), "element", item).error(), "KHO_BAD");
    server.set_item("o-rose", make_archive({{"flowers/rose.bg.jpg", "tampered"}}), "ph1");
    EXPECT_EQ(download_item(store.get(), "element", item).error(), "KHO_STALE");
    EXPECT_FALSE(fs::exists(root / "element" / "i" / "o-rose.kqi"));

    for (const char* obj : {"../../escape", "..", "a/b", "c:d", ""}) {
        KItem hostile = item;
        hostile.obj = obj;
        server.set_item(obj, rose.payload());
        EXPECT_EQ(download_item(store.get(), "element", hostile).error(), "KHO_BAD") << obj;
    }
    EXPECT_EQ(server.count("/v3/kho/item", "obj", "../../escape"), 0u);
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.kqi"));

    server.set_item("o-rose", rose.payload());  // no header: accepted
    auto ok = download_item(store.get(), "element", item);
    ASSERT_TRUE(ok) << ok.error();
    ASSERT_TRUE((*ok)->contains("flowers/rose.fg.png"));
    EXPECT_EQ(text_of(*(*ok)->at("flowers/rose.fg.png")), "FG-rose");
    EXPECT_TRUE(fs::exists(root / "element" / "i" / "o-rose.kqi"));
}

TEST_F(StoreFixture, StaleItemResyncsOnceAndRetries) {
    publish(server, "typo", "v1", {rose});
    auto synced = sync_catalog(store.get(), "typo");
    ASSERT_TRUE(synced);
    KItem old = *find_catalog_item(*synced->catalog, "flowers/rose");

    // The server moved on: ph2 in the header and the new catalogue.
    TestItem rose2 = rose;
    rose2.ph = "ph-new";
    publish(server, "typo", "v2", {rose2});
    auto result = ensure_and_wait(store.get(), "typo", "flowers/rose", old);
    EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(store->cached_catalog("typo")->catalog.version, "v2");

    // Stale twice: the second answer stands and only one resync ran.
    TestItem rose3 = rose;
    rose3.obj = "o-rose3";
    rose3.ph = "ph-a";
    publish(server, "typo", "v3", {rose3});
    server.set_item("o-rose3", rose3.payload(), "ph-b");
    auto v2 = *find_catalog_item(*store->cached_catalog("typo"), "flowers/rose");
    v2.obj = "o-rose3";
    const auto syncs = server.count("/v3/kho/catalog");
    auto twice = ensure_and_wait(store.get(), "typo", "flowers/rose", v2);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "KHO_STALE");
    EXPECT_EQ(server.count("/v3/kho/catalog"), syncs + 1);
}

TEST_F(StoreFixture, StoreReadsFetchAnItemOnceForManyReaders) {
    publish(server, "layout", "v1", {rose, tulip}, index_files);
    ASSERT_TRUE(sync_catalog(store.get(), "layout"));
    server.set_hook([](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.path == "/v3/kho/item")
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let readers pile up
        return std::nullopt;
    });
    const fs::path bg = root / "layout" / "idx" / "flowers" / "rose.bg.jpg";
    std::vector<std::future<std::expected<kalemo::kho::Bytes, StoreReadError>>> readers;
    for (int n = 0; n < 12; ++n)
        readers.push_back(std::async(std::launch::async, [&] { return read_store_file(store.get(), bg); }));
    for (auto& r : readers) {
        auto bytes = r.get();
        ASSERT_TRUE(bytes) << bytes.error().text;
        EXPECT_EQ(text_of(*bytes), "BG-rose");
    }
    EXPECT_EQ(server.count("/v3/kho/item", "obj", "o-rose"), 1u);
    EXPECT_FALSE(fs::exists(bg));  // item files are never unpacked into idx

    // The next file of the same item comes from memory; "\" separators find it too.
    auto fg = read_store_file(store.get(), (root / "layout" / "idx").string() + "/flowers\\rose.fg.png");
    ASSERT_TRUE(fg);
    EXPECT_EQ(text_of(*fg), "FG-rose");
    EXPECT_EQ(server.count("/v3/kho/item"), 1u);

    // An installed index file is read from disk.
    EXPECT_EQ(text_of(*read_store_file(store.get(), root / "layout" / "idx" / "flowers" / "rose.json")), "{\"r\":1}");
}

TEST_F(StoreFixture, StoreReadErrorsKeepTheirKind) {
    publish(server, "layout", "v1", {rose, tulip}, index_files);
    ASSERT_TRUE(sync_catalog(store.get(), "layout"));
    const fs::path idx = root / "layout" / "idx";

    auto outside = read_store_file(store.get(), root / "nowhere.png");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, StoreReadError::Kind::not_found);
    EXPECT_EQ(outside.error().text, "No such file or directory (os error 2)");

    auto unlisted = read_store_file(store.get(), idx / "flowers" / "daisy.bg.jpg");
    EXPECT_EQ(unlisted.error().kind, StoreReadError::Kind::not_found);

    // Listed in the catalogue but missing from the payload: not found, not "NOT_FOUND".
    server.set_item("o-tulip", make_archive({}), "ph2");
    auto missing = read_store_file(store.get(), idx / "flowers" / "tulip.bg.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, StoreReadError::Kind::not_found);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

    server.set_hook([](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.path == "/v3/kho/item") return HttpResponse{.status = 429, .body = R"({"reason":"KHO_QUOTA"})"};
        return std::nullopt;
    });
    auto quota = read_store_file(store.get(), idx / "flowers" / "rose.bg.jpg");
    ASSERT_FALSE(quota);
    EXPECT_EQ(quota.error().kind, StoreReadError::Kind::other);
    EXPECT_EQ(quota.error().text, "KHO_QUOTA");

    server.set_hook([](const HttpRequest&) { return HttpResponse{.mode = HttpResponse::Mode::drop}; });
    auto offline = read_store_file(store.get(), idx / "flowers" / "rose.bg.jpg");
    EXPECT_EQ(offline.error().text, "OFFLINE");
    EXPECT_EQ(offline.error().text.find(server.token), std::string::npos);

    EXPECT_TRUE(store_file_present(store.get(), idx / "flowers" / "rose.fg.png"));
    EXPECT_FALSE(store_file_present(store.get(), idx / "flowers"));  // a folder the catalogue does not list
    auto item = *find_catalog_item(*store->cached_catalog("layout"), "flowers/rose");
    EXPECT_EQ(store_sibling_path(item, idx, ".bg.jpg"), (idx / "flowers" / "rose.bg.jpg").string());
    EXPECT_EQ(store_sibling_path(*find_catalog_item(*store->cached_catalog("layout"), "flowers/tulip"), idx, ".fg.png"),
              std::nullopt);
    item.cat = "..";
    item.files = {{"../rose.bg.jpg", 0, ""}};
    EXPECT_EQ(store_sibling_path(item, idx, ".bg.jpg"), std::nullopt);
}

TEST_F(StoreFixture, LegacyFilesStandInForDownloads) {
    publish(server, "layout", "v1", {rose});
    auto synced = sync_catalog(store.get(), "layout");
    ASSERT_TRUE(synced);
    const KItem item = *find_catalog_item(*synced->catalog, "flowers/rose");
    fs::path legacy = fresh_dir("legacy");
    for (const auto& [name, data] : rose.files) kalemo::atomic_write(legacy / name, std::string_view(data));
    store->set_legacy_folder("layout", legacy);

    EXPECT_TRUE(ensure_item(store.get(), "layout", item));
    auto bg = read_store_file(store.get(), root / "layout" / "idx" / "flowers" / "rose.bg.jpg");
    ASSERT_TRUE(bg);
    EXPECT_EQ(text_of(*bg), "BG-rose");
    EXPECT_EQ(server.count("/v3/kho/item"), 0u);
    EXPECT_EQ(store->decoded_item_count(), 0u);

    kalemo::atomic_write(legacy / "flowers" / "rose.fg.png", std::string_view("FG-ros!"));  // same length, other hash
    EXPECT_TRUE(ensure_item(store.get(), "layout", item));
    EXPECT_EQ(server.count("/v3/kho/item"), 1u);
}

TEST(StoreSettingsFile, OnlyAPrivateFileOwnedByTheUserIsTrusted) {
    fs::path dir = fresh_dir("config");
    ::unsetenv("FOLIOFORGE2_KHO_BASE");
    ::unsetenv("FOLIOFORGE2_KHO_TOKEN");
    const fs::path file = dir / "store.json";
    kalemo::atomic_write(file, std::string_view(R"({"base":"https://kho.example/","token":"t1"})"));
    ::chmod(file.c_str(), 0600);
    auto ok = read_store_config(dir);
    ASSERT_TRUE(ok.enabled);
    EXPECT_EQ(ok.settings->base, "https://kho.example");
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(read_store_config(dir).enabled);
    for (const char* text :
         {R"({"base":"http://kho.example","token":"t"})", R"({"base":"https://k","token":"t","enabled":false})",
          R"({"base":"https://k"})", "not json"}) {
        kalemo::atomic_write(file, std::string_view(text));
        ::chmod(file.c_str(), 0600);
        EXPECT_FALSE(read_store_config(dir).enabled) << text;
    }
    kalemo::atomic_write(file, std::string_view(R"({"base":"http://127.0.0.1:9","token":"t"})"));
    ::chmod(file.c_str(), 0600);
    EXPECT_TRUE(read_store_config(dir).enabled);
}

// The base is judged by the host libcurl will connect to, not by how the text begins.
TEST(StoreSettingsFile, OnlyHttpsOrPlainHttpToTheLoopbackHostIsAccepted) {
    struct Case {
        const char* base;
        bool accepted;
    } cases[] = {
        {"https://kho.example", true},
        {"https://kho.example:8443/api", true},
        {"http://127.0.0.1:9", true},
        {"http://localhost:8080", true},
        {"http://[::1]:9", true},
        {"HTTP://127.0.0.1:9", true},
        {"http://127.0.0.1:1@kho.example:80", false},
        {"http://localhost@kho.example", false},
        {"http://127.0.0.1:1@[::2]:80", false},
        {"http://127.0.0.1.kho.example", false},
        {"http://kho.example", false},
        {"https://user:secret@kho.example", false},
        {"http://127.0.0.1:9?x=@kho.example", false},
        {"https://kho.example#frag", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"127.0.0.1:9", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_acceptable_base(c.base), c.accepted) << c.base;
}

// The web view's processes and launched programs inherit the environment: the settings
// leave it at start and are read from the program's memory afterwards.
TEST(StoreSettingsEnvironment, LeavesTheEnvironmentAndStaysInUse) {
    fs::path dir = fresh_dir("config-env");
    ::setenv("FOLIOFORGE2_KHO_BASE", "http://127.0.0.1:9", 1);
    ::setenv("FOLIOFORGE2_KHO_TOKEN", "env-token-1", 1);
    take_store_environment();
    EXPECT_EQ(std::getenv("FOLIOFORGE2_KHO_BASE"), nullptr);
    EXPECT_EQ(std::getenv("FOLIOFORGE2_KHO_TOKEN"), nullptr);
    auto config = read_store_config(dir);
    ASSERT_TRUE(config.enabled);
    EXPECT_EQ(config.settings->base, "http://127.0.0.1:9");
    EXPECT_EQ(config.settings->token, "env-token-1");
    // Taken again with nothing there: the settings are gone, as they would be from the environment.
    take_store_environment();
    EXPECT_FALSE(read_store_config(dir).enabled);
}

// Only the exact ending of a payload write's temporary name marks a leftover: an obj may
// hold ".kqi.tmp" itself, and its payload is as valid as any other.
TEST_F(StoreFixture, PruneRemovesTemporaryLeftoversButNotPayloadsThatLookLikeThem) {
    const fs::path dir = root / "layout" / "i";
    fs::create_directories(dir);
    Catalog catalog;
    catalog.kind = "layout";
    for (const char* obj : {"plain", "x.kqi.tmp7", "y.kqi.tmp.1.2"}) catalog.items.push_back(KItem{.obj = obj});
    for (const char* name :
         {"plain.kqi", "x.kqi.tmp7.kqi", "y.kqi.tmp.1.2.kqi", "plain.kqi.tmp.4242.1", "gone.kqi.tmp.1.9"})
        kalemo::atomic_write(dir / name, std::string_view("payload"));
    // What is not a regular file is never the store's to remove, under any name.
    for (const char* fifo : {"unknown.kqi", "gone.kqi.tmp.1.8"}) ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
    prune_item_payloads(store.get(), "layout", catalog);
    EXPECT_EQ(files_under(dir), (std::set<std::string>{"plain.kqi", "x.kqi.tmp7.kqi", "y.kqi.tmp.1.2.kqi"}));
    for (const char* fifo : {"unknown.kqi", "gone.kqi.tmp.1.8"})
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / fifo))) << fifo;
}

// Installing an index sweeps the files it does not list, and only regular files.
TEST_F(StoreFixture, IndexSweepRemovesOnlyRegularFiles) {
    const fs::path idx = root / "layout" / "idx";
    kalemo::atomic_write(idx / "cat" / "stale.json", std::string_view("{}"));
    ASSERT_EQ(::mkfifo((idx / "cat" / "pipe.json").c_str(), 0600), 0);
    Catalog catalog;
    catalog.kind = "layout";
    ASSERT_TRUE(install_index(idx, catalog, {}));
    EXPECT_FALSE(fs::exists(idx / "cat" / "stale.json"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(idx / "cat" / "pipe.json")));
}
