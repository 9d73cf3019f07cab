#pragma once
// The process-wide state of the template store: root folder, catalogue cache, decoded
// items, per-item locks and legacy folders. Every member may be called from any thread;
// each map has its own lock, held only for the map operation itself.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kho/archive.hpp"
#include "kho/catalog.hpp"
#include "kho/request.hpp"
#include "kho/settings.hpp"
#include "lib/async_lock.hpp"

namespace kalemo::kho {

namespace fs = std::filesystem;

// Fails with "BAD_REQUEST" for anything but exactly "layout", "typo", "element" or "font".
std::expected<std::string, std::string> parse_kind(std::string_view text);

struct KhoOptions {
    fs::path root;
    // Read afresh at each use, never copied at start.
    std::function<StoreConfig()> config;
    RequestLimits limits{};
};

inline constexpr std::size_t decoded_item_limit = 64;
inline constexpr std::uint64_t decoded_bytes_limit = 209'715'200;

class KhoStore {
public:
    explicit KhoStore(KhoOptions options);

    const fs::path& root() const { return m_options.root; }
    StoreConfig config() const { return m_options.config ? m_options.config() : StoreConfig{}; }
    // The settings of one request, or "KHO_UNAVAILABLE" while the store is off.
    std::expected<StoreSettings, std::string> store_settings() const;
    const RequestLimits& limits() const { return m_options.limits; }

    fs::path kind_dir(std::string_view kind) const { return root() / std::string(kind); }
    fs::path store_idx_dir(std::string_view kind) const { return kind_dir(kind) / "idx"; }
    fs::path catalog_path(std::string_view kind) const { return kind_dir(kind) / "catalog.json"; }
    fs::path payload_dir(std::string_view kind) const { return kind_dir(kind) / "i"; }
    // <root>/<kind>/i/<obj>.kqi; "KHO_BAD" when obj is not one plain file name.
    std::expected<fs::path, std::string> item_cache_paths(std::string_view kind, std::string_view obj) const;

    // The kind's catalogue: from memory, else read from catalog.json (outside the lock) and
    // cached. Nothing for a missing or unreadable file; nothing is cached then.
    SharedCatalog cached_catalog(const std::string& kind);
    // Replaces the kind's entry (after a sync).
    void put_catalog(const std::string& kind, SharedCatalog catalog);

    SharedDecodedItem decoded_item_get(const std::string& obj);
    void decoded_item_put(const std::string& obj, SharedDecodedItem item);
    void decoded_item_drop(const std::set<std::string>& objs);
    std::size_t decoded_item_count();

    // One lock per obj, created on first use and never removed. Holding it serialises the
    // fetch and local decoding of one item across every caller; its waiters hold no thread.
    std::shared_ptr<AsyncLock> item_lock(const std::string& obj);
    // One catalogue sync of a kind at a time.
    std::shared_ptr<AsyncLock> sync_lock(const std::string& kind);

    std::optional<fs::path> legacy_folder(const std::string& kind);
    void set_legacy_folder(const std::string& kind, std::optional<fs::path> folder);

    // (kind, relative path with "/") for a path inside <root>/<kind>/idx of "layout",
    // "typo" or "element".
    std::optional<std::pair<std::string, std::string>> parse_store_path(const fs::path& path) const;
    bool is_listed_store_file(const fs::path& path);

    // Payload files this process is writing right now, which the prune must not touch.
    void begin_payload_write(const fs::path& target);
    void end_payload_write(const fs::path& target);
    bool payload_write_running(const fs::path& target);

private:
    KhoOptions m_options;

    std::mutex m_catalog_mutex;
    std::unordered_map<std::string, SharedCatalog> m_catalogs;

    struct Decoded {
        std::string obj;
        SharedDecodedItem item;
        std::uint64_t bytes;
    };
    std::mutex m_decoded_mutex;
    std::deque<Decoded> m_decoded;  // oldest first

    std::mutex m_lock_mutex;
    std::unordered_map<std::string, std::shared_ptr<AsyncLock>> m_item_locks;
    std::unordered_map<std::string, std::shared_ptr<AsyncLock>> m_sync_locks;

    std::mutex m_legacy_mutex;
    std::unordered_map<std::string, fs::path> m_legacy;

    std::mutex m_writes_mutex;
    std::multiset<std::string> m_writes;
};

// The process-wide store, or nullptr before init_kho_store ran.
KhoStore* kho_store();

// Builds the process-wide store once (a later call changes nothing). The root is
// "<data folder>/kho3", else "kalemo-kho3" in the private temporary folder; nothing is
// created on disk here. Settings come from the settings file and the environment.
void init_kho_store();

}  // namespace kalemo::kho
