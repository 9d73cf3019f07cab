// The store's listings and kho_ensure under load, each beside an anchor from the same run:
//   kho_scan_layouts / kho_scan_typos / kho_scan_elements over generated catalogues of
//   5,000 and 20,000 items   vs  the floor: walking the same index files and reading what
//                                  the listing needs of them (JSON texts, thumbnail headers)
//   a blocking-pool command's latency while 64 kho_ensure calls wait on stalled downloads
//                               vs  the same command on an idle program
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kho/commands.hpp"
#include "kho/fetch.hpp"
#include "kho_listings/listings.hpp"
#include "kho/store.hpp"
#include "kho/test_server.hpp"
#include "lib/dispatch.hpp"
#include "lib/files.hpp"
#include "lib/runtime.hpp"
#include "typos/commands.hpp"

namespace fs = std::filesystem;
using namespace kalemo;
using namespace kalemo::kho;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Creates missing parent folders, so callers can write in any order. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The start of a PNG only: signature, IHDR length 13, type, width and height, most significant
// byte first (300 becomes 00 00 01 2c), then 64 zero bytes. That makes 88 bytes, enough for the 32
// that anchor reads. The signature's length is passed explicitly as 8.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string(64, '\0');
}

const std::string zero_hash(64, '0');

// A store root whose three kinds hold `count` items each, spread over 50 categories, with
// the index files a synchronised store keeps: layout JSONs, typos.json files with previews,
// element thumbnails.
void generate(const fs::path& root, int count) {
    for (const char* kind : {"layout", "typo", "element"}) {
        nlohmann::json items = nlohmann::json::array();
        // Typo records are gathered per category, since one typos.json describes a whole category:
        // 5,000 items make 100 records in each of the 50 files, 20,000 make 400.
        std::vector<nlohmann::json> typo_files(50, nlohmann::json::array());
        for (int n = 0; n < count; ++n) {
            // n % 50 spreads the items evenly: item123 goes to cat23.
            const std::string cat = "cat" + std::to_string(n % 50), id = "item" + std::to_string(n);
            const fs::path idx = root / kind / "idx" / cat;
            nlohmann::json files = nlohmann::json::array();
            const std::string k = kind;
            if (k == "layout") {
                write(idx / (id + ".json"), R"({"canvas":{"ratioWH":2},"photoSlots":[{},{},{}],"texts":[]})");
                files.push_back({{"path", cat + "/" + id + ".bg.jpg"}, {"size", 10}, {"sha256", zero_hash}});
            } else if (k == "typo") {
                // One byte is enough here, because anchor only checks that the preview is a
                // regular file.
                write(idx / (id + ".preview.png"), "p");
                typo_files[n % 50].push_back({{"id", id}, {"deco", true}, {"parts", true}, {"elements", {1, 2}}});
                files.push_back({{"path", cat + "/" + id + ".deco.png"}, {"size", 10}, {"sha256", zero_hash}});
            } else {
                write(idx / (id + ".thumb.png"), png_header(300, 150));
                files.push_back({{"path", cat + "/" + id + ".png"}, {"size", 10}, {"sha256", zero_hash}});
            }
            // The catalogue entry names a file for each item (.bg.jpg, .deco.png or .png), but
            // generate does not write those files: the store knows the items without holding their
            // contents.
            items.push_back({{"cat", cat},
                             {"id", id},
                             {"obj", "o" + std::to_string(n)},
                             {"ph", "p"},
                             {"sha256", zero_hash},
                             {"size", 10},
                             {"files", files}});
        }
        // Can only run after the item loop, when each category's array is complete.
        if (std::string(kind) == "typo")
            for (int c = 0; c < 50; ++c)
                write(root / kind / "idx" / ("cat" + std::to_string(c)) / "typos.json", typo_files[c].dump());
        nlohmann::json catalog = {{"format", 3}, {"kind", kind}, {"version", "v1"}, {"items", items}};
        write(root / kind / "catalog.json", catalog.dump());
    }
}

// The floor of each listing: the same files walked and read as far as the listing reads them.
std::size_t anchor(const fs::path& idx, const std::string& kind) {
    // Counts the entries read successfully. The total is printed beside the listing's own count,
    // so a floor that walked a different set of items shows up in the output.
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(idx)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (kind == "layout" && name.ends_with(".json")) {
            auto text = read_file_text(entry.path());
            // With exceptions turned off, parse returns a discarded value for bad JSON, so a
            // layout counts only if its text was read and parsed.
            seen += text && !nlohmann::json::parse(*text, nullptr, false).is_discarded();
        } else if (kind == "typo" && name == "typos.json") {
            auto text = read_file_text(entry.path());
            if (!text) continue;
            for (const auto& record : nlohmann::json::parse(*text)) {
                const std::string id = record["id"];
                seen += fs::is_regular_file(entry.path().parent_path() / (id + ".preview.png"));
                // The answers are thrown away because only the cost of the lookups matters: four
                // per typo, for the deco and base images and the two element images that match the
                // two entries in "elements".
                for (const char* part : {".deco.png", ".base.png", ".e0.png", ".e1.png"})
                    (void)fs::exists(entry.path().parent_path() / (id + part));
            }
        } else if (kind == "element" && name.ends_with(".thumb.png")) {
            char head[32];
            std::ifstream in(entry.path(), std::ios::binary);
            // read succeeds only if all 32 bytes arrive. That covers the width and height, which
            // end at byte 24 of a PNG.
            seen += static_cast<bool>(in.read(head, sizeof head));
        }
    }
    return seen;
}

// Returns the shortest run in milliseconds. Other activity on the machine can only add time, so
// the minimum is the steadiest figure for comparing two pieces of work. The start value of 1e300
// gives way to the first run.
template <typename F>
double best_of(int runs, F&& body) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        body();
        best = std::min(best, ms_since(start));
    }
    return best;
}

void bench_scans(const fs::path& base, int count) {
    // Each size has a root of its own, so the 20,000-item store does not pick up files from the
    // 5,000-item one.
    const fs::path root = base / ("store-" + std::to_string(count));
    generate(root, count);
    KhoStore store(KhoOptions{.root = root});
    for (const char* kind : {"layout", "typo", "element"}) {
        std::size_t listed = 0, floor_seen = 0;
        // The catalogue is read once per process; both sides run warm.
        (void)store.cached_catalog(kind);
        // The string comparisons pick one listing per kind and cost next to nothing beside the
        // scan. `listed` keeps the size from the last of the three runs.
        double scan = best_of(3, [&] {
            const std::string k = kind;
            if (k == "layout") listed = kho_scan_layouts(&store)->size();
            if (k == "typo") listed = kho_scan_typos(&store)->size();
            if (k == "element") listed = kho_scan_elements(&store)->size();
        });
        double floor = best_of(3, [&] { floor_seen = anchor(store.store_idx_dir(kind), kind); });
        // The format adds an s to the kind, giving kho_scan_layouts and so on. The ratio is
        // listing time over floor time: 30 ms against 20 ms prints 1.50.
        std::printf(
            "kho_scan_%ss over %6d items: %8.1f ms (%zu listed)  anchor walk+read: %8.1f ms (%zu)  ratio %.2f\n", kind,
            count, scan, listed, floor, floor_seen, scan / floor);
    }
}

// Lets the benchmark thread block until a command answers from another thread. Resolve and reject
// both count as the answer, so waits end and latencies are taken whatever the outcome.
struct WaitReply : Reply {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    void resolve(JsonText) override { done(); }
    void reject(std::string) override { done(); }
    void done() {
        // The flag is set under the same mutex wait() holds while testing it, so an answer that
        // comes between the test and the sleep is not missed.
        std::lock_guard lock(mutex);
        answered = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate returns at once if the answer came before wait() was called, and it
        // ignores spurious wake-ups.
        cv.wait(lock, [&] { return answered; });
    }
};

// Drops the events of kho_ensure, which needs a channel to send them to.
struct NullChannel : Channel {
    void send(JsonText) override {}
};

// Sends the calls one after another, each waiting for its answer, so a sample runs from dispatch
// to answer and never includes queueing behind this function's own calls. Returns microseconds in
// ascending order, as the percentile lookup in bench_ensure_load requires.
std::vector<double> latencies(Dispatcher& dispatcher, const std::string& path, int calls) {
    std::vector<double> out;
    for (int n = 0; n < calls; ++n) {
        auto reply = std::make_shared<WaitReply>();
        auto start = Clock::now();
        dispatcher.dispatch_command(Request{"read_typo_deco", {{"path", path}}, reply, {}});
        reply->wait();
        out.push_back(ms_since(start) * 1000.0);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void bench_ensure_load(const fs::path& base) {
    // Declared first and so destroyed last: the store, the runtime and the dispatcher below are
    // all gone before the server they talk to.
    testing::FakeStore server;
    const fs::path root = base / "ensure-store";
    // The item limit of 120 seconds lets the downloads stay stalled while the loaded latencies are
    // measured, whereas the connect, catalogue and index limits are 5 seconds. The config callback
    // holds its own copies of the server's address and token.
    auto store = std::make_unique<KhoStore>(KhoOptions{
        .root = root,
        .config =
            [b = server.base(), t = server.token] {
                return StoreConfig{.enabled = true, .settings = StoreSettings{b, t}};
            },
        .limits = {.connect = std::chrono::milliseconds(5000),
                   .catalog = std::chrono::milliseconds(5000),
                   .index = std::chrono::milliseconds(5000),
                   .item = std::chrono::milliseconds(120000)},
    });
    nlohmann::json items = nlohmann::json::array();
    std::vector<std::pair<std::string, std::string>> payloads;
    // Eight items, because the calls below ask for ids from c/i1 to c/i8. Single digits also keep
    // each file's content ("x1" to "x8") at the 2 bytes the catalogue states.
    for (int n = 1; n <= 8; ++n) {
        const std::string s = std::to_string(n), file = "x" + s;
        const std::string payload = testing::make_archive({{"c/i" + s + ".png", file}});
        // Sizes and hashes are computed from the actual payload and file, so the catalogue agrees
        // with what the server holds. "obj" must match the name given to set_item.
        items.push_back(
            {{"cat", "c"},
             {"id", "i" + s},
             {"obj", "o" + s},
             {"ph", "p"},
             {"sha256", testing::sha256_of(payload)},
             {"size", payload.size()},
             {"files", {{{"path", "c/i" + s + ".png"}, {"size", 2}, {"sha256", testing::sha256_of(file)}}}}});
        server.set_item("o" + s, payload, "p");
        payloads.push_back({"o" + s, payload});
    }
    server.set_catalog("element", {{"format", 3}, {"kind", "element"}, {"version", "v1"}, {"items", items}});
    // The catalogue has to be in the store before the kho_ensure calls, which name its items by
    // id. On failure this part ends with a message, and main still removes the directory.
    if (auto synced = sync_catalog(store.get(), "element"); !synced) {
        std::printf("ensure bench: sync failed: %s\n", synced.error().c_str());
        return;
    }
    // Item requests for these objects get their payload in stall mode; other requests get nullopt
    // from the hook. It captures `payloads` by value because the server, and the hook with it,
    // outlives that local vector.
    server.set_hook([payloads](const testing::HttpRequest& r) -> std::optional<testing::HttpResponse> {
        for (const auto& [obj, payload] : payloads)
            if (r.path == "/v3/kho/item" && r.json.value("obj", "") == obj)
                return testing::HttpResponse{.body = payload, .mode = testing::HttpResponse::Mode::stall};
        return std::nullopt;
    });

    CommandTable table;
    // The commands get the store through this callback, which refers to the local `store`. That is
    // declared before the table, so it is still alive when the table is destroyed.
    register_kho_commands(table, [&] { return store.get(); });
    register_typos_commands(table);
    Runtime runtime;
    Dispatcher dispatcher(table, runtime);
    const fs::path image = base / "deco.png";
    write(image, std::string(4096, 'x'));

    const int calls = 200;
    // Must be measured before any kho_ensure is dispatched, as this is the baseline for the ratio.
    auto idle = latencies(dispatcher, image.string(), calls);
    std::vector<std::shared_ptr<WaitReply>> ensures;
    auto channel = std::make_shared<NullChannel>();
    for (int n = 0; n < 64; ++n) {
        auto reply = std::make_shared<WaitReply>();
        // Every call shares c/i1 and c/i2 and adds one of six others: n = 0 asks for c/i3, n = 5
        // for c/i8, n = 6 for c/i3 again. The 64 calls therefore overlap on eight downloads.
        nlohmann::json ids = {"c/i1", "c/i2", "c/i" + std::to_string(3 + n % 6)};
        // The last argument supplies the channel for "onEvent"; all calls are given the same one,
        // whatever id is asked for.
        dispatcher.dispatch_command(Request{"kho_ensure",
                                            {{"kind", "element"}, {"ids", ids}, {"onEvent", {{"__kfChannel", 1}}}},
                                            reply,
                                            [channel](std::uint64_t) { return channel; }});
        ensures.push_back(reply);
    }
    auto loaded = latencies(dispatcher, image.string(), calls);
    // Counted straight after the loaded run, before the stalls are released: 64 in the output
    // means every kho_ensure was still waiting when the last latency was taken. The lock is needed
    // because an answer may set the flag from another thread.
    std::size_t waiting = 0;
    for (auto& e : ensures) {
        std::lock_guard lock(e->mutex);
        waiting += !e->answered;
    }
    // The stalls must be released before the waits below, or the calls would stay stuck on their
    // downloads. Waiting for every reply then ensures that no call is unanswered when the
    // dispatcher, runtime and store are torn down.
    server.server().release_stalls();
    for (auto& e : ensures) e->wait();
    // Takes the sample at the truncated index of a sorted, non-empty list: for 200 samples, 0.5
    // gives index 99 and 0.95 gives index 189.
    auto pct = [](const std::vector<double>& v, double p) { return v[static_cast<std::size_t>(p * (v.size() - 1))]; };
    std::printf(
        "read_typo_deco (blocking pool) while %zu kho_ensure calls wait on stalled downloads: "
        "median %.0f us, p95 %.0f us  idle: median %.0f us, p95 %.0f us  ratio %.2f\n",
        waiting, pct(loaded, 0.5), pct(loaded, 0.95), pct(idle, 0.5), pct(idle, 0.95),
        pct(loaded, 0.5) / pct(idle, 0.5));
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR");
    // The process id gives each running instance its own directory. It is cleared first, in case
    // an earlier process with the same id left files there, and again at the end.
    const fs::path base = fs::path(tmp ? tmp : "/tmp") / ("kalemo-kho-bench-" + std::to_string(::getpid()));
    fs::remove_all(base);
    for (int count : {5000, 20000}) bench_scans(base, count);
    bench_ensure_load(base);
    fs::remove_all(base);
    return 0;
}
