#include "kho/fetch.hpp"

#include <functional>
#include <memory>

#include <cerrno>

#include "kho/maintenance.hpp"
#include "lib/files.hpp"
#include "lib/own_thread.hpp"
#include "lib/os_error.hpp"
#include "lib/try.hpp"

namespace kalemo::kho {

namespace {

const std::string unavailable = "KHO_UNAVAILABLE";
const std::string stale = "KHO_STALE";

PostLimits limits_of(const KhoStore& store, std::chrono::milliseconds total) {
    return {.connect = store.limits().connect, .total = total};
}

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The fetch is serialised per kind; the body runs with the kind's sync lock held.
std::expected<SyncOutcome, std::string> sync_locked(KhoStore& store, const std::string& kind,
                                                    const StoreSettings& settings) {
    auto response = post_json({{"kind", kind}, {"token", settings.token}}, settings.base, "/v3/kho/catalog",
                              limits_of(store, store.limits().catalog), settings.token);
    if (!response) return std::unexpected(response.error());
    auto catalog = read_catalog(response->body);
    if (!catalog || catalog->kind != kind) return std::unexpected(std::string("KHO_BAD"));

    SharedCatalog previous = store.cached_catalog(kind);
    const fs::path idx = store.store_idx_dir(kind);
    std::error_code ec;
    const bool idx_exists = fs::is_directory(idx, ec);
    const bool fetch_index = catalog->index && !(index_hash_unchanged(previous.get(), *catalog) && idx_exists);
    if (fetch_index) {
        auto index = post_json({{"kind", kind}, {"part", "index"}, {"token", settings.token}}, settings.base,
                               "/v3/kho/catalog", limits_of(store, store.limits().index), settings.token);
        if (!index) return std::unexpected(index.error());
        if (sha256_hex(index->body) != catalog->index->sha256) return std::unexpected(stale);
        auto entries = unpack_store_archive(index->body);
        if (!entries) return std::unexpected(std::string("KHO_BAD"));
        if (auto installed = install_index(idx, *catalog, *entries); !installed) {
            // A half-installed folder that did not exist before would otherwise pass for a
            // complete one, and the index would never be fetched again.
            if (!idx_exists) fs::remove_all(idx, ec);
            return std::unexpected(installed.error());
        }
    }
    prune_item_payloads(&store, kind, *catalog);

    std::string text;
    try {
        text = write_catalog(*catalog);
    } catch (const std::exception&) {
        return std::unexpected(std::string("KHO_BAD"));
    }
    if (auto written = write_atomic(store.catalog_path(kind), bytes_of(text)); !written)
        return std::unexpected(written.error());
    const bool changed = catalog_version_changed(previous.get(), catalog->version);
    SharedCatalog next = index_catalog(std::move(*catalog));
    store.put_catalog(kind, next);
    return SyncOutcome{std::move(next), changed};
}

bool is_not_found(const std::string& error) {
    return error == os_error_text(ENOENT) || error == os_error_text(ENOTDIR);
}

// One pass of a store read: the bytes, or a store code ("NOT_FOUND" for a file no item holds).
std::expected<Bytes, std::string> read_pass(KhoStore& store, const std::string& kind, const std::string& relative) {
    const std::string not_found = "NOT_FOUND";
    SharedCatalog catalog = store.cached_catalog(kind);
    if (!catalog) return std::unexpected(not_found);
    const KItem* listed = find_catalog_entry(*catalog, relative);
    if (!listed) return std::unexpected(not_found);
    const KItem item = *listed;
    const KFile* file = nullptr;
    for (const auto& f : item.files)
        if (f.path == relative) file = &f;
    if (!file) return std::unexpected(not_found);

    if (auto legacy = legacy_file_for(&store, kind, *file)) return std::move(*legacy);

    auto serve = [&](const SharedDecodedItem& decoded) -> std::expected<Bytes, std::string> {
        auto it = decoded->find(relative);
        if (it == decoded->end()) return std::unexpected(not_found);
        return *it->second;
    };
    if (auto decoded = store.decoded_item_get(item.obj)) return serve(decoded);

    SharedDecodedItem decoded;
    {
        auto held = store.item_lock(item.obj)->acquire_blocking();
        decoded = store.decoded_item_get(item.obj);
        if (!decoded) {
            decoded = load_cached_item(&store, kind, item);
            if (!decoded) {
                KALEMO_TRY(downloaded, download_item(&store, kind, item));
                decoded = std::move(downloaded);
            }
            // Stored before the lock is released, so the next waiter finds it in memory.
            store.decoded_item_put(item.obj, decoded);
        }
    }
    return serve(decoded);
}

}  // namespace

std::expected<SyncOutcome, std::string> sync_catalog(KhoStore* store, const std::string& kind) {
    if (!store) return std::unexpected(unavailable);
    KALEMO_TRY(settings, store->store_settings());
    auto held = store->sync_lock(kind)->acquire_blocking();
    return sync_locked(*store, kind, settings);
}

std::expected<SharedDecodedItem, std::string> download_item(KhoStore* store, const std::string& kind,
                                                            const KItem& item) {
    if (!store) return std::unexpected(unavailable);
    KALEMO_TRY(settings, store->store_settings());
    // The payload path is checked before anything is requested: a hostile obj downloads nothing.
    KALEMO_TRY(target, store->item_cache_paths(kind, item.obj));
    auto response = post_json({{"kind", kind}, {"obj", item.obj}, {"token", settings.token}}, settings.base,
                              "/v3/kho/item", limits_of(*store, store->limits().item), settings.token);
    if (!response) return std::unexpected(response.error());
    if (auto ph = response->headers.find("x-kq-ph"); ph != response->headers.end() && ph->second != item.ph)
        return std::unexpected(stale);
    KALEMO_TRY(decoded, decode_item_payload(item, response->body));
    store->begin_payload_write(target);
    auto written = write_atomic(target, response->body);
    store->end_payload_write(target);
    if (!written) return std::unexpected(written.error());
    return decoded;
}

namespace {

// Present without a download: payload on disk, decoded in memory, or every file in the
// legacy folder.
bool item_present(KhoStore* store, const std::string& kind, const KItem& item) {
    if (item_is_cached(store, kind, item)) return true;
    if (store && store->decoded_item_get(item.obj)) return true;
    if (store && !item.files.empty()) {
        for (const auto& f : item.files)
            if (!legacy_file_for(store, kind, f)) return false;
        return true;
    }
    return false;
}

// The part of an ensure that runs under the item's lock.
std::expected<void, std::string> ensure_item_held(KhoStore* store, const std::string& kind, const KItem& item) {
    // Another caller may have fetched it while this one waited.
    if (item_is_cached(store, kind, item)) return {};
    KALEMO_TRY_VOID(download_item(store, kind, item));
    return {};
}

using EnsureDone = std::function<void(std::expected<void, std::string>)>;

// Waits for the item's lock without a thread, then downloads on a thread of its own.
void ensure_item_later(KhoStore* store, const std::string& kind, const KItem& item, EnsureDone done) {
    if (item_present(store, kind, item)) return done({});
    if (!store) return done(std::unexpected(unavailable));
    store->item_lock(item.obj)->acquire([store, kind, item, done = std::move(done)](AsyncLock::Held held) mutable {
        // Shared, because the thread's body must be copyable; the lock goes with it.
        auto shared_held = std::make_shared<AsyncLock::Held>(std::move(held));
        auto finish = std::make_shared<EnsureDone>(std::move(done));
        try {
            start_own_thread([store, kind, item, shared_held, finish] {
                auto result = ensure_item_held(store, kind, item);
                shared_held->release();
                (*finish)(std::move(result));
            });
        } catch (const std::exception& e) {  // no thread to be had
            shared_held->release();
            (*finish)(std::unexpected(std::string(e.what())));
        }
    });
}

}  // namespace

std::expected<void, std::string> ensure_item(KhoStore* store, const std::string& kind, const KItem& item) {
    if (item_present(store, kind, item)) return {};
    if (!store) return std::unexpected(unavailable);
    auto held = store->item_lock(item.obj)->acquire_blocking();
    return ensure_item_held(store, kind, item);
}

void ensure_item_task(KhoStore* store, const std::string& kind, const std::string& id, KItem item,
                      std::function<void(std::expected<void, std::string>)> done) {
    ensure_item_later(store, kind, item, [store, kind, id, done = std::move(done)](auto first) mutable {
        if (first || first.error() != stale) return done(std::move(first));
        // Runs on the download's own thread (or the caller's when nothing was fetched), so
        // the resync may wait for the network here.
        if (!store || !sync_catalog(store, kind)) return done(std::unexpected(stale));
        SharedCatalog catalog = store->cached_catalog(kind);
        const KItem* renewed = catalog ? find_catalog_item(*catalog, id) : nullptr;
        if (!renewed) return done(std::unexpected(stale));
        ensure_item_later(store, kind, *renewed, std::move(done));
    });
}

std::expected<Bytes, StoreReadError> read_store_file(KhoStore* store, const fs::path& path) {
    auto plain = read_file_bytes(path, read_limit::layout);
    if (plain) return std::move(*plain);
    if (!is_not_found(plain.error()))
        return std::unexpected(StoreReadError{StoreReadError::Kind::other, plain.error()});
    const StoreReadError missing{StoreReadError::Kind::not_found, plain.error()};
    if (!store) return std::unexpected(missing);
    auto parsed = store->parse_store_path(path);
    if (!parsed) return std::unexpected(missing);
    const auto& [kind, relative] = *parsed;

    auto outcome = read_pass(*store, kind, relative);
    if (!outcome && outcome.error() == stale) {
        if (auto synced = sync_catalog(store, kind); !synced)
            outcome = std::unexpected(synced.error());
        else
            outcome = read_pass(*store, kind, relative);
    }
    if (outcome) return std::move(*outcome);
    if (outcome.error() == "NOT_FOUND") return std::unexpected(missing);
    return std::unexpected(StoreReadError{StoreReadError::Kind::other, outcome.error()});
}

std::expected<Bytes, StoreReadError> read_store_file(const fs::path& path) {
    return read_store_file(kho_store(), path);
}

bool store_file_present(KhoStore* store, const fs::path& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return true;
    return store && store->is_listed_store_file(path);
}

bool store_file_present(const fs::path& path) { return store_file_present(kho_store(), path); }

std::optional<std::string> store_sibling_path(const KItem& item, const fs::path& idx, std::string_view suffix) {
    const std::string name = item.cat + "/" + item.id + std::string(suffix);
    if (!is_safe_entry_name(name)) return std::nullopt;
    for (const auto& f : item.files)
        if (f.path == name) return (idx / item.cat / (item.id + std::string(suffix))).string();
    return std::nullopt;
}

}  // namespace kalemo::kho
