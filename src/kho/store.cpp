/*
 * Keeps catalogues and decoded items in memory, hands out the locks that serialise work on an item
 * or a kind, and maps paths in the store back to catalogue entries. No method holds two of its
 * mutexes at once, and a catalogue file is read between two short lockings, so slow disk work does
 * not block other threads. init_kho_store builds the one instance and publishes it through an
 * atomic pointer that kho_store reads.
 */
#include "kho/store.hpp"

#include <atomic>

#include "lib/files.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"
#include "lib/served_roots.hpp"

namespace kalemo::kho {

// The match is case-sensitive, so "Layout" fails.
std::expected<std::string, std::string> parse_kind(std::string_view text) {
    for (std::string_view kind : {"layout", "typo", "element", "font"})
        if (text == kind) return std::string(kind);
    return std::unexpected(std::string("BAD_REQUEST"));
}

KhoStore::KhoStore(KhoOptions options) : m_options(std::move(options)) {}

// The configuration is read once, so the base and the token returned belong to the same reading.
std::expected<StoreSettings, std::string> KhoStore::store_settings() const {
    StoreConfig current = config();
    if (!current.enabled || !current.settings) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    return *current.settings;
}

std::expected<fs::path, std::string> KhoStore::item_cache_paths(std::string_view kind, std::string_view obj) const {
    // obj becomes a file name, so it is checked before it is joined to the path; kind is taken as
    // it is and should have passed parse_kind.
    if (!is_safe_component(obj, NameSource::data)) return std::unexpected(std::string("KHO_BAD"));
    return payload_dir(kind) / (std::string(obj) + ".kqi");
}

SharedCatalog KhoStore::cached_catalog(const std::string& kind) {
    {
        // The scope ends the lock before the disk is read. Two threads that both miss may each
        // read the file; the first to insert decides what both return.
        std::lock_guard lock(m_catalog_mutex);
        if (auto it = m_catalogs.find(kind); it != m_catalogs.end()) return it->second;
    }
    auto bytes = read_file_bytes(catalog_path(kind), read_limit::catalog);
    if (!bytes) return nullptr;
    auto catalog = read_catalog(*bytes);
    if (!catalog) return nullptr;
    SharedCatalog loaded = index_catalog(std::move(*catalog));
    std::lock_guard lock(m_catalog_mutex);
    // A sync that finished while the file was read has put a newer catalogue there; keep it.
    auto [it, inserted] = m_catalogs.emplace(kind, loaded);
    return it->second;
}

void KhoStore::put_catalog(const std::string& kind, SharedCatalog catalog) {
    std::lock_guard lock(m_catalog_mutex);
    // Assignment replaces an entry where cached_catalog's emplace keeps it, so the result of a
    // sync wins whichever of the two comes first.
    m_catalogs[kind] = std::move(catalog);
}

// A hit moves to the back, which makes the front the least recently used entry and the next to be
// evicted.
SharedDecodedItem KhoStore::decoded_item_get(const std::string& obj) {
    std::lock_guard lock(m_decoded_mutex);
    for (auto it = m_decoded.begin(); it != m_decoded.end(); ++it) {
        if (it->obj != obj) continue;
        // Moved out before the erase, which destroys the element and invalidates the iterator.
        Decoded hit = std::move(*it);
        m_decoded.erase(it);
        m_decoded.push_back(std::move(hit));
        return m_decoded.back().item;
    }
    return nullptr;
}

void KhoStore::decoded_item_put(const std::string& obj, SharedDecodedItem item) {
    if (!item) return;
    std::uint64_t bytes = 0;
    for (const auto& [name, data] : *item) bytes += data->size();
    std::lock_guard lock(m_decoded_mutex);
    // An entry already held for obj goes first, so that obj appears once and its bytes are not
    // counted twice.
    std::erase_if(m_decoded, [&](const Decoded& d) { return d.obj == obj; });
    m_decoded.push_back({obj, std::move(item), bytes});
    // Added up afresh, so there is no running total to keep in step with drops. With entries of
    // 150,000,000 and 100,000,000 bytes the sum passes the limit of 209,715,200, so the older one
    // goes and 100,000,000 remain.
    std::uint64_t total = 0;
    for (const auto& d : m_decoded) total += d.bytes;
    // The newest entry always stays, however large it is.
    while (m_decoded.size() > decoded_item_limit || (m_decoded.size() >= 2 && total > decoded_bytes_limit)) {
        total -= m_decoded.front().bytes;
        m_decoded.pop_front();
    }
}

void KhoStore::decoded_item_drop(const std::set<std::string>& objs) {
    if (objs.empty()) return;
    std::lock_guard lock(m_decoded_mutex);
    std::erase_if(m_decoded, [&](const Decoded& d) { return objs.contains(d.obj); });
}

std::size_t KhoStore::decoded_item_count() {
    std::lock_guard lock(m_decoded_mutex);
    return m_decoded.size();
}

std::shared_ptr<AsyncLock> KhoStore::item_lock(const std::string& obj) {
    std::lock_guard lock(m_lock_mutex);
    // A new slot starts out null, which marks the first use. Lookup and creation share one locked
    // section, so two callers cannot end up with different locks for the same obj.
    auto& slot = m_item_locks[obj];
    if (!slot) slot = AsyncLock::make();
    return slot;
}

std::shared_ptr<AsyncLock> KhoStore::sync_lock(const std::string& kind) {
    std::lock_guard lock(m_lock_mutex);
    // Kept apart from the item locks, so an obj named like a kind does not share its lock.
    auto& slot = m_sync_locks[kind];
    if (!slot) slot = AsyncLock::make();
    return slot;
}

std::optional<fs::path> KhoStore::legacy_folder(const std::string& kind) {
    std::lock_guard lock(m_legacy_mutex);
    if (auto it = m_legacy.find(kind); it != m_legacy.end()) return it->second;
    return std::nullopt;
}

void KhoStore::set_legacy_folder(const std::string& kind, std::optional<fs::path> folder) {
    std::lock_guard lock(m_legacy_mutex);
    if (folder)
        m_legacy[kind] = std::move(*folder);
    else
        m_legacy.erase(kind);
}

// Compares whole path components, so "idx2" does not pass for "idx". For example
// <root>/typo/idx/a/b gives ("typo", "a/b"), and the idx folder itself gives an empty relative
// path. The comparison is on the text of the path: links and ".." are not resolved.
std::optional<std::pair<std::string, std::string>> KhoStore::parse_store_path(const fs::path& path) const {
    for (const char* kind : {"layout", "typo", "element"}) {
        const fs::path idx = store_idx_dir(kind);
        auto p = path.begin();
        bool inside = true;
        for (auto q = idx.begin(); q != idx.end(); ++q, ++p) {
            if (p == path.end() || *p != *q) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        std::string rest;
        for (; p != path.end(); ++p) {
            if (p->empty()) continue;  // a trailing separator
            if (!rest.empty()) rest += '/';
            rest += p->string();
        }
        for (char& c : rest)
            if (c == '\\') c = '/';
        return std::pair{std::string(kind), std::move(rest)};
    }
    return std::nullopt;
}

bool KhoStore::is_listed_store_file(const fs::path& path) {
    auto parsed = parse_store_path(path);
    if (!parsed) return false;
    auto catalog = cached_catalog(parsed->first);
    // Lying inside idx is not enough; without a readable catalogue the answer is false.
    return catalog && catalog->by_file.contains(parsed->second);
}

void KhoStore::begin_payload_write(const fs::path& target) {
    std::lock_guard lock(m_writes_mutex);
    m_writes.insert(target.string());
}

void KhoStore::end_payload_write(const fs::path& target) {
    std::lock_guard lock(m_writes_mutex);
    // Erases one entry by iterator. Erasing by key would remove those of all writers of this
    // target and end the protection of one that is still writing.
    if (auto it = m_writes.find(target.string()); it != m_writes.end()) m_writes.erase(it);
}

bool KhoStore::payload_write_running(const fs::path& target) {
    std::lock_guard lock(m_writes_mutex);
    return m_writes.contains(target.string());
}

namespace {
std::atomic<KhoStore*> process_store{nullptr};
}

// Pairs with the release store in init_kho_store: a thread that sees the pointer also sees the
// finished object.
KhoStore* kho_store() { return process_store.load(std::memory_order_acquire); }

void init_kho_store() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::optional<fs::path> root;
        if (auto data = local_data_dir())
            root = *data / "kho3";
        else if (auto temp = private_temp_dir())
            root = *temp / "kalemo-kho3";
        // The once flag is spent even so, and a later call does not try again.
        if (!root) return;  // no place for the store: every operation answers "KHO_UNAVAILABLE"
        serve_root(*root);
        auto* store = new KhoStore(KhoOptions{
            .root = *root,
            .config = [] { return read_store_config(config_dir()); },
        });
        process_store.store(store, std::memory_order_release);  // lives until the process ends
    });
}

}  // namespace kalemo::kho
