/*
 * Turns catalogue bytes into a record and back, and builds the maps that find an item by store id
 * or by file path.
 */
#include "kho/catalog.hpp"

namespace kalemo::kho {

std::expected<Catalog, std::string> read_catalog(std::span<const unsigned char> bytes) {
    return deserialize_catalog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string write_catalog(const Catalog& catalog) { return serialize_catalog(catalog); }

std::string store_id(const KItem& item) { return item.cat.empty() ? item.id : item.cat + "/" + item.id; }

SharedCatalog index_catalog(Catalog catalog) {
    auto cached = std::make_shared<CachedCatalog>();
    cached->catalog = std::move(catalog);
    // Taken after the move, so the indexes refer to the list the shared record keeps.
    const auto& items = cached->catalog.items;
    for (std::size_t n = 0; n < items.size(); ++n) {
        // On a repeated id or path the later item wins.
        cached->by_id[store_id(items[n])] = n;
        for (const auto& f : items[n].files) cached->by_file[f.path] = n;
    }
    return cached;
}

// The pointer leads into cached, so the caller must hold its SharedCatalog while using it.
const KItem* find_catalog_item(const CachedCatalog& cached, std::string_view id) {
    auto it = cached.by_id.find(std::string(id));
    return it == cached.by_id.end() ? nullptr : &cached.catalog.items[it->second];
}

const KItem* find_catalog_entry(const CachedCatalog& cached, std::string_view relative_path) {
    auto it = cached.by_file.find(std::string(relative_path));
    return it == cached.by_file.end() ? nullptr : &cached.catalog.items[it->second];
}

}  // namespace kalemo::kho
