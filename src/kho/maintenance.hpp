#pragma once
// File work on the store's folders: atomic writes, the index install, the payload prune,
// and the local sources of an item (its payload file, the kind's legacy folder).

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kho/archive.hpp"
#include "kho/store.hpp"

namespace kalemo::kho {

// Parents created, a temporary file beside the target renamed over it; the temporary
// file is removed on any failure. Fails with "KHO_DISK: <os text>".
std::expected<void, std::string> write_atomic(const fs::path& path, std::span<const unsigned char> bytes);

// Writes each index entry that differs from the file on disk (a listed entry must match its
// SHA-256, else "KHO_BAD"; an unsafe name is "KHO_BAD"), then deletes every file under idx
// that is not an entry. Links are never followed. Entries written before a failure stay.
std::expected<void, std::string> install_index(const fs::path& idx, const Catalog& catalog,
                                               const std::vector<ArchiveEntry>& entries);

// Deletes payloads the new catalogue no longer describes (unknown obj, another non-zero
// size, leftover temporary files of writes that are not running) and drops their decoded items.
void prune_item_payloads(KhoStore* store, const std::string& kind, const Catalog& catalog);

bool catalog_version_changed(const CachedCatalog* previous, const std::string& new_version);
bool index_hash_unchanged(const CachedCatalog* previous, const Catalog& next);

// The payload file exists and, when size is not 0, has exactly that length.
bool item_is_cached(KhoStore* store, const std::string& kind, const KItem& item);
// The item decoded from its payload file; a payload that fails its length or decoding is
// deleted and nothing is returned.
SharedDecodedItem load_cached_item(KhoStore* store, const std::string& kind, const KItem& item);
// The file from the kind's legacy folder when its size (unless 0) and SHA-256 match.
std::optional<Bytes> legacy_file_for(KhoStore* store, const std::string& kind, const KFile& file);

// `folder` joined with a relative name split at "/" and "\".
fs::path join_entry(const fs::path& folder, std::string_view name);

}  // namespace kalemo::kho
