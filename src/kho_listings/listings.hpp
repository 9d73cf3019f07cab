#pragma once
// The store's listings: its layouts, typos and elements as the library scans describe
// them, built from the cached catalogue and the index folder without reaching the server.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "lib/records.hpp"

namespace kalemo::kho {

class KhoStore;

// "KHO_UNAVAILABLE" without a store, "KHO_EMPTY" without the kind's catalogue, else the
// folder scan's own text.
std::expected<std::vector<LayoutEntry>, std::string> kho_scan_layouts(KhoStore* store);
std::expected<std::vector<TypoEntry>, std::string> kho_scan_typos(KhoStore* store);
std::expected<std::vector<ElementEntry>, std::string> kho_scan_elements(KhoStore* store);

// kho_scan_layouts, kho_scan_typos and kho_scan_elements; each answers from a thread of its
// own, so a long listing holds no pool thread.
void register_kho_listing_commands(kalemo::CommandTable& table);
void register_kho_listing_commands(kalemo::CommandTable& table, std::function<KhoStore*()> store);

}  // namespace kalemo::kho

namespace kalemo {
using kho::register_kho_listing_commands;
}
