// The pack sync's keep test beside its floor, from the same run:
//   sync_pack over an installed pack of 2,000 unchanged files (every file read and hashed,
//   only the manifest fetched, from the tests' loopback server)
//                    vs  hashing the same 2,000 files in a plain loop (file_sha256_hex)
//                    vs  hashing the same bytes once, already in memory
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kho/archive.hpp"
#include "kho/test_server.hpp"
#include "lib/encoding.hpp"
#include "packsync/download.hpp"
#include "packsync/packs.hpp"
#include "packsync/sync.hpp"

namespace fs = std::filesystem;
using namespace kalemo;
using kalemo::kho::testing::HttpRequest;
using kalemo::kho::testing::HttpResponse;
using kalemo::kho::testing::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

// Generates a pack, serves it from a loopback server, installs it once and then times syncing it
// again with nothing changed. The request counter and the kept count must show that the timed runs
// took the keep path before any figure is printed. The same files are then hashed from disk and
// from memory, and the manifest fetched alone, for comparison. The install has to come first, as
// the later steps read the files it leaves in `dest`.
constexpr int file_count = 2000;
constexpr std::size_t file_bytes = 32 * 1024;
constexpr int runs = 3;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F>
double best_ms(F&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, ms_since(start));
    }
    return best;
}

// Bytes that differ from file to file, so no two files share a digest.
std::string file_contents(int n) {
    std::string bytes(file_bytes, '\0');
    // Xorshift stays at zero once its state is zero. The largest seed here, for n = 1999, is
    // 2479364323, which fits 32 bits, so no seed wraps round to zero.
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return bytes;
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("kalemo-packsync-bench-" + std::to_string(::getpid()));
    const fs::path packs = root / "packs", dest = packs / "layout";
    const std::string release = "/studio/packs/releases/download/v1";

    std::map<std::string, std::string> answers;
    std::vector<std::string> paths, bodies;
    nlohmann::json list = nlohmann::json::array();
    for (int n = 0; n < file_count; ++n) {
        const std::string path = "cat" + std::to_string(n % 40) + "/item" + std::to_string(n) + ".png";
        std::string body = file_contents(n);
        list.push_back({{"path", path}, {"sha256", kho::testing::sha256_of(body)}});
        // A copy, since the body itself is moved into `bodies` below for the in-memory hashing.
        answers[release + "/" + packsync::release_asset_name(path)] = body;
        paths.push_back(path);
        bodies.push_back(std::move(body));
    }
    answers[release + "/manifest.json"] = nlohmann::json{{"kind", "layout"}, {"version", "v1"}, {"files", list}}.dump();
    std::mutex mutex;
    std::size_t requests = 0;
    LoopbackServer server(
        [&](const HttpRequest& request) {
            std::lock_guard lock(mutex);
            ++requests;
            auto it = answers.find(request.path);
            return it == answers.end() ? HttpResponse{.status = 404} : HttpResponse{.body = it->second};
        },
        100'000);
    // The sync gets the tag page's address while the answers sit under releases/download/v1, so
    // both must name the same tag.
    const std::string link = server.base() + "/studio/packs/releases/tag/v1";

    std::uint64_t kept = 0;
    bool failed = false;
    // best_ms ignores what its work returns, so a failure is left in `failed`, which a later good
    // run does not clear.
    auto sync = [&] {
        auto kind = packsync::sync_pack(link, dest, packs, [&](const PackSyncEvent& event) {
            if (auto* done = std::get_if<PackSyncDone>(&event)) kept = done->kept;
        });
        if (!kind) {
            std::fprintf(stderr, "sync failed: %s\n", kind.error().c_str());
            failed = true;
        }
    };
    const auto install_start = Clock::now();
    sync();
    const double install_ms = ms_since(install_start);
    if (failed) return 1;

    // Drops the install's requests, so that the count below belongs to the timed runs.
    requests = 0;
    const double keep_ms = best_ms(sync);
    // One manifest request per run makes 3 in all; a single refetched file would make it 4. `kept`
    // holds the last run's count only.
    if (failed || kept != file_count || requests != runs) {
        std::fprintf(stderr, "the keep check fetched files or kept %llu\n", static_cast<unsigned long long>(kept));
        return 1;
    }
    std::size_t hashed = 0;
    const double files_ms = best_ms([&] {
        // Summed over the runs, so the check below expects 2,000 x 3 = 6,000.
        for (const auto& path : paths) hashed += kho::file_sha256_hex(dest / path).has_value();
    });
    // Placed after the request check because these fetches raise the counter too.
    const double get_ms = best_ms([&] { (void)packsync::download_bytes(server.base() + release + "/manifest.json"); });
    std::string sink;
    const double memory_ms = best_ms([&] {
        for (const auto& body : bodies)
            sink = sha256_hex({reinterpret_cast<const unsigned char*>(body.data()), body.size()});
    });
    std::error_code ec;
    // Takes an error code so that a failed removal does not throw, and comes before the hash check
    // so that a failed check still cleans up.
    fs::remove_all(root, ec);
    if (hashed != static_cast<std::size_t>(file_count) * runs) return 1;

    // Decimal megabytes: 2,000 x 32,768 / 1e6 = 65.5, printed as 66, while the file size is shown
    // in KiB.
    const double mb = static_cast<double>(file_count) * file_bytes / 1e6;
    std::printf("pack sync keep check: %d unchanged files of %zu KiB (%.0f MB), best of %d\n", file_count,
                file_bytes / 1024, mb, runs);
    std::printf("  sync_pack keeping every file: %.1f ms\n", keep_ms);
    std::printf("  anchor, file_sha256_hex over the same files: %.1f ms; ratio %.2f\n", files_ms, keep_ms / files_ms);
    std::printf("  anchor, SHA-256 of the same bytes in memory: %.1f ms; ratio %.2f\n", memory_ms, keep_ms / memory_ms);
    std::printf("  (of which fetching the manifest of %zu KB alone: %.1f ms; first install of the pack: %.0f ms)\n",
                answers[release + "/manifest.json"].size() / 1000, get_ms, install_ms);
    return 0;
}
