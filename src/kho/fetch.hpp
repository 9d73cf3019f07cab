#pragma once
// The store's network side: catalogue sync, item download, item ensure and the
// store-backed file read. The functions that answer through a callback (`…_task`,
// `…_later`) hold no thread while they wait for an item's lock and download on a thread of
// their own: commands call those. Every other function blocks the calling thread while it
// waits for the network or for an item's lock: call it from a thread of its own.

#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "kho/archive.hpp"
#include "kho/store.hpp"

namespace kalemo::kho {

struct SyncOutcome {
    SharedCatalog catalog;
    bool changed = false;
};

// Brings one kind's catalogue, index folder, payload folder and cached catalogue in step
// with the server. A failure leaves catalog.json and the cache as they were.
std::expected<SyncOutcome, std::string> sync_catalog(KhoStore* store, const std::string& kind);

// Fetches, checks and stores one item's payload; the caller holds the item's lock.
std::expected<SharedDecodedItem, std::string> download_item(KhoStore* store, const std::string& kind,
                                                            const KItem& item);

// Makes one item available on this machine (payload on disk, decoded in memory, or every
// file in the legacy folder), downloading it under its lock when needed.
std::expected<void, std::string> ensure_item(KhoStore* store, const std::string& kind, const KItem& item);
// ensure_item with one catalogue resync and retry when the first answer is exactly "KHO_STALE",
// without holding a thread while it waits for the item's lock: `done` is called once, on
// the download's own thread, or on the caller's when nothing had to be fetched.
void ensure_item_task(KhoStore* store, const std::string& kind, const std::string& id, KItem item,
                      std::function<void(std::expected<void, std::string>)> done);

struct StoreReadError {
    enum class Kind { not_found, other };
    Kind kind;
    std::string text;  // the system's message for not_found and other read errors, else a store code
};

using StoreRead = std::expected<Bytes, StoreReadError>;
using StoreReadDone = std::function<void(StoreRead)>;

// Reads a file; when it is missing but lies under a store kind's idx folder, serves it from
// the item that lists it (legacy folder, memory, payload on disk, or a download). A store
// file that no item holds is reported as the plain read's not-found error. `done` is called
// once: on the caller's thread when nothing has to wait, else on a thread of its own once
// the item's lock was free (no thread waits for it meanwhile).
void read_store_file_later(KhoStore* store, const fs::path& path, StoreReadDone done);
// read_store_file_later, waiting where it is for the answer.
StoreRead read_store_file(KhoStore* store, const fs::path& path);

// An existing regular file, or a store path its kind's catalogue lists.
bool store_file_present(KhoStore* store, const fs::path& path);
bool store_file_present(const fs::path& path);

// idx/<cat>/<id><suffix> when the item lists "<cat>/<id><suffix>" and that name is safe.
std::optional<std::string> store_sibling_path(const KItem& item, const fs::path& idx, std::string_view suffix);

}  // namespace kalemo::kho
