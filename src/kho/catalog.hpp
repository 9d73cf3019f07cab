#pragma once
// The store's catalogue records as the server sends them and catalog.json keeps them.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kalemo::kho {

struct KFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;
};

struct KItem {
    std::string cat;
    std::string id;
    std::optional<std::string> added;
    bool free = false;
    std::string obj;
    std::optional<std::string> thumb;
    std::string ph;
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<KFile> files;
};

struct KIndex {
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<KFile> files;
};

struct Catalog {
    std::uint32_t format = 0;
    std::string kind;
    std::string version;
    std::vector<std::string> cats;
    std::optional<KIndex> index;
    std::vector<KItem> items;
    // Other top-level members, written back after `items` in byte order of their names.
    std::map<std::string, nlohmann::json> extra;
};

// Strict reader: a missing required member, a wrong type, a number out of range or a
// known member given twice is an error. Unknown members of items, the index and files
// are skipped.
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
