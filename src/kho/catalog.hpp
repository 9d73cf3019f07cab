#pragma once
// The store catalogue in memory: the record with its lookups by store id and by file.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::kho {

using kalemo::Catalog;
using kalemo::KFile;
using kalemo::KIndex;
using kalemo::KItem;

// Strict reader of a catalogue as the server sends it and catalog.json keeps it.
std::expected<Catalog, std::string> read_catalog(std::span<const unsigned char> bytes);
// Compact JSON with the members in their fixed order; extra members sorted, with
// sorted keys inside.
std::string write_catalog(const Catalog& catalog);

// The id the page names an item by: "<cat>/<id>", or the bare id when cat is empty.
std::string store_id(const KItem& item);

// A catalogue with its two lookups, built once and shared read-only.
struct CachedCatalog {
    Catalog catalog;
    std::unordered_map<std::string, std::size_t> by_id;
    std::unordered_map<std::string, std::size_t> by_file;
};
using SharedCatalog = std::shared_ptr<const CachedCatalog>;

SharedCatalog index_catalog(Catalog catalog);
const KItem* find_catalog_item(const CachedCatalog& cached, std::string_view id);
const KItem* find_catalog_entry(const CachedCatalog& cached, std::string_view relative_path);

}  // namespace kalemo::kho
