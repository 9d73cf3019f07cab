#include "kho/fetch.hpp"

#include <functional>
#include <memory>

#include <cerrno>

#include "kho/maintenance.hpp"
#include "lib/files.hpp"
#include "lib/later.hpp"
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

using PassDone = std::function<void(std::expected<Bytes, std::string>)>;

std::expected<Bytes, std::string> serve_file(const SharedDecodedItem& decoded, const std::string& relative) {
    auto it = decoded->find(relative);
    if (it == decoded->end()) return std::unexpected(std::string("NOT_FOUND"));
    return *it->second;
}

// Waits for the item's lock without a thread, then runs `work` on a thread of its own with
// the lock held and hands its result to `done` once the lock is released.
template <class R>
void with_item_lock_later(KhoStore& store, const std::string& obj, std::function<R()> work,
                          std::function<void(R)> done) {
    store.item_lock(obj)->acquire([work = std::move(work), done = std::move(done)](AsyncLock::Held held) mutable {
        // Shared, because the thread's body must be copyable; the lock goes with it.
        auto shared_held = std::make_shared<AsyncLock::Held>(std::move(held));
        auto finish = std::make_shared<std::function<void(R)>>(std::move(done));
        try {
            start_own_thread([work = std::move(work), shared_held, finish] {
                R result = work();
                shared_held->release();
                (*finish)(std::move(result));
            });
        } catch (const std::exception& e) {  // no thread to be had
            shared_held->release();
            (*finish)(std::unexpected(std::string(e.what())));
        }
    });
}

// The part of a store read that runs under the item's lock: the decoded item, from memory
// (another reader may have fetched it meanwhile), from its payload on disk, or downloaded.
std::expected<SharedDecodedItem, std::string> load_item_held(KhoStore& store, const std::string& kind,
                                                             const KItem& item) {
    if (auto decoded = store.decoded_item_get(item.obj)) return decoded;
    SharedDecodedItem decoded = load_cached_item(&store, kind, item);
    if (!decoded) {
        KALEMO_TRY(downloaded, download_item(&store, kind, item));
        decoded = std::move(downloaded);
    }
    // Stored before the lock is released, so the next waiter finds it in memory.
    store.decoded_item_put(item.obj, decoded);
    return decoded;
}

// One pass of a store read: the bytes, or a store code ("NOT_FOUND" for a file no item
// holds). Answers on this thread unless the item must be loaded under its lock.
void read_pass_later(KhoStore& store, const std::string& kind, const std::string& relative, PassDone done) {
    const std::string not_found = "NOT_FOUND";
    SharedCatalog catalog = store.cached_catalog(kind);
    const KItem* listed = catalog ? find_catalog_entry(*catalog, relative) : nullptr;
    if (!listed) return done(std::unexpected(not_found));
    const KItem item = *listed;
    const KFile* file = nullptr;
    for (const auto& f : item.files)
        if (f.path == relative) file = &f;
    if (!file) return done(std::unexpected(not_found));

    if (auto legacy = legacy_file_for(&store, kind, *file)) return done(std::move(*legacy));
    if (auto decoded = store.decoded_item_get(item.obj)) return done(serve_file(decoded, relative));

    using Loaded = std::expected<SharedDecodedItem, std::string>;
    with_item_lock_later<Loaded>(
        store, item.obj, [&store, kind, item] { return load_item_held(store, kind, item); },
        [relative, done = std::move(done)](Loaded loaded) {
            if (!loaded) return done(std::unexpected(std::move(loaded.error())));
            done(serve_file(*loaded, relative));
        });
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
    with_item_lock_later<std::expected<void, std::string>>(
        *store, item.obj, [store, kind, item] { return ensure_item_held(store, kind, item); }, std::move(done));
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

void read_store_file_later(KhoStore* store, const fs::path& path, StoreReadDone done) {
    auto plain = read_file_bytes(path, read_limit::layout);
    if (plain) return done(std::move(*plain));
    if (!is_not_found(plain.error()))
        return done(std::unexpected(StoreReadError{StoreReadError::Kind::other, plain.error()}));
    const StoreReadError missing{StoreReadError::Kind::not_found, plain.error()};
    auto parsed = store ? store->parse_store_path(path) : std::nullopt;
    if (!parsed) return done(std::unexpected(missing));
    auto [kind, relative] = std::move(*parsed);

    auto finish = [missing, done = std::move(done)](std::expected<Bytes, std::string> outcome) {
        if (outcome) return done(std::move(*outcome));
        if (outcome.error() == "NOT_FOUND") return done(std::unexpected(missing));
        done(std::unexpected(StoreReadError{StoreReadError::Kind::other, std::move(outcome.error())}));
    };
    read_pass_later(*store, kind, relative,
                    [store, kind, relative, finish](std::expected<Bytes, std::string> outcome) mutable {
                        if (outcome || outcome.error() != stale) return finish(std::move(outcome));
                        // A stale answer comes from a download, on its own thread: the resync may
                        // wait for the network here.
                        if (auto synced = sync_catalog(store, kind); !synced)
                            return finish(std::unexpected(std::move(synced.error())));
                        read_pass_later(*store, kind, relative, std::move(finish));
                    });
}

StoreRead read_store_file(KhoStore* store, const fs::path& path) {
    return wait_for_later<StoreRead>([&](StoreReadDone done) { read_store_file_later(store, path, std::move(done)); });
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
