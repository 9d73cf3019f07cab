/*
 * Answers the three listing commands from the cached catalogue and the kind's index folder.
 * Layouts and typos start from the library's folder scan and keep the entries the catalogue also
 * knows; elements start from the catalogue's items and look in the folder only for thumbnails.
 * Each scan takes the catalogue first, so a missing store or catalogue ends it before the folder
 * is read. The command wrapper runs a scan on a thread of its own and turns its result into JSON
 * or passes its error text on.
 */
#include "kho_listings/listings.hpp"

#include "elements/files.hpp"
#include "kho/fetch.hpp"
#include "kho/store.hpp"
#include "layouts/scan.hpp"
#include "lib/own_thread.hpp"
#include "typos/scan.hpp"

namespace kalemo::kho {

namespace {

// The null check comes first, so a caller that gets a catalogue back may use the store pointer
// without checking it again.
std::expected<SharedCatalog, std::string> listed_catalog(KhoStore* store, const std::string& kind) {
    if (!store) return std::unexpected(std::string("KHO_UNAVAILABLE"));
    SharedCatalog catalog = store->cached_catalog(kind);
    if (!catalog) return std::unexpected(std::string("KHO_EMPTY"));
    return catalog;
}

// idx joined with the parts of a catalogue path, or nothing when the path is not safe.
std::optional<fs::path> idx_path(const fs::path& idx, std::string_view relative) {
    // Checked before anything is joined: a part such as ".." would otherwise lead out of idx.
    if (!is_safe_entry_name(relative)) return std::nullopt;
    fs::path out = idx;
    std::size_t start = 0;
    // Cuts at either kind of slash: "flowers/rose.png" adds "flowers", then "rose.png". After the
    // last part start is size + 1, which ends the loop.
    while (start <= relative.size()) {
        std::size_t stop = relative.find_first_of("/\\", start);
        if (stop == std::string_view::npos) stop = relative.size();
        out /= std::string(relative.substr(start, stop - start));
        start = stop + 1;
    }
    return out;
}

// Gives nothing, and so leaves the item out of the listing, when it has no files or its first
// file's path is refused.
std::optional<ElementEntry> element_entry(const KItem& item, const fs::path& idx) {
    if (item.files.empty()) return std::nullopt;
    auto path = idx_path(idx, item.files.front().path);
    if (!path) return std::nullopt;
    ElementEntry entry;
    // The slash is there even without a category: an empty cat and the id "leaf" give "/leaf".
    entry.id = item.cat + "/" + item.id;
    entry.category = item.cat;
    entry.name = item.id;
    entry.path = path->string();
    // The thumbnail's name comes from catalogue fields: a path only when it is one safe name.
    const std::string thumb = (item.cat.empty() ? "" : item.cat + "/") + item.id + ".thumb.png";
    // A refused or absent thumbnail costs only the thumbnail; the element is still listed.
    if (auto thumb_path = idx_path(idx, thumb); thumb_path && typos::is_existing_file(*thumb_path)) {
        // The ratio is read from the thumbnail, since the element itself may not be fetched yet:
        // 300 by 150 gives 2.0, an unreadable header 1.0.
        entry.ratioWH = elements::check_element_header(*thumb_path).ratio.value_or(1.0);
        entry.thumbPath = thumb_path->string();
    }
    return entry;
}

template <typename Body>
LaterHandler on_own_thread(std::function<KhoStore*()> access, Body body) {
    return [access, body](const Args&, CommandContext&, Answer answer) {
        // access() runs here, on the calling thread, once per command. The new thread holds a bare
        // pointer, so the store must outlive the scan.
        start_own_thread([store = access(), body, answer] {
            auto listed = body(store);
            if (!listed) return answer(std::unexpected(listed.error()));
            answer(to_json_text(*listed));
        });
    };
}

}  // namespace

std::expected<std::vector<LayoutEntry>, std::string> kho_scan_layouts(KhoStore* store) {
    KALEMO_TRY(catalog, listed_catalog(store, "layout"));
    const fs::path idx = store->store_idx_dir("layout");
    KALEMO_TRY(scanned, layouts::scan_layout_folder(idx.string()));
    std::vector<LayoutEntry> kept;
    kept.reserve(scanned.size());
    for (auto& entry : scanned) {
        const KItem* item = find_catalog_item(*catalog, entry.id);
        // An index file without a catalogue item is not listed.
        if (!item) continue;
        // The plates lie in the item's payload, fetched when read: what the item lists counts.
        entry.bgPath = store_sibling_path(*item, idx, ".bg.jpg");
        entry.fgPath = store_sibling_path(*item, idx, ".fg.png");
        // The date in the layout's own file wins; the catalogue's only fills a gap.
        if (!entry.added) entry.added = item->added;
        // The index comes from the server, so a source path written in it says nothing about this
        // machine.
        entry.sourcePath = std::nullopt;
        kept.push_back(std::move(entry));
    }
    return kept;
}

std::expected<std::vector<TypoEntry>, std::string> kho_scan_typos(KhoStore* store) {
    KALEMO_TRY(catalog, listed_catalog(store, "typo"));
    const fs::path idx = store->store_idx_dir("typo");
    // Artwork that an item lists counts as present before it is fetched; with the disk check alone
    // the scan would miss it.
    auto present = [store](const fs::path& path) {
        return typos::is_existing_file(path) || store->is_listed_store_file(path);
    };
    KALEMO_TRY(scanned, typos::scan_typo_folder(idx.string(), present));
    std::vector<TypoEntry> kept;
    kept.reserve(scanned.entries.size());
    for (auto& entry : scanned.entries) {
        if (!find_catalog_item(*catalog, entry.id)) continue;
        entry.sourcePath = std::nullopt;
        kept.push_back(std::move(entry));
    }
    return kept;
}

std::expected<std::vector<ElementEntry>, std::string> kho_scan_elements(KhoStore* store) {
    KALEMO_TRY(catalog, listed_catalog(store, "element"));
    const fs::path idx = store->store_idx_dir("element");
    std::vector<ElementEntry> entries;
    // An upper bound, as items without a usable path are skipped.
    entries.reserve(catalog->catalog.items.size());
    for (const auto& item : catalog->catalog.items)
        if (auto entry = element_entry(item, idx)) entries.push_back(std::move(*entry));
    return entries;
}

void register_kho_listing_commands(CommandTable& table, std::function<KhoStore*()> access) {
    table.add(command("kho_scan_layouts", on_own_thread(access, kho_scan_layouts)));
    table.add(command("kho_scan_typos", on_own_thread(access, kho_scan_typos)));
    table.add(command("kho_scan_elements", on_own_thread(access, kho_scan_elements)));
}

void register_kho_listing_commands(CommandTable& table) {
    // Asks for the store at each command, not once at registration.
    register_kho_listing_commands(table, [] { return kho_store(); });
}

}  // namespace kalemo::kho
