#pragma once
// Listing the layout templates of a folder tree.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace kalemo::layouts {

// One listed layout; fields in the order of its JSON object.
struct LayoutEntry {
    std::string id;        // category + "/" + name
    std::string category;  // folder below the root with "/" between parts, or the root's own name
    std::string name;      // the JSON file's name without ".json"
    std::string jsonPath;
    std::optional<std::string> thumbPath;
    std::optional<std::string> bgPath;
    std::optional<std::string> fgPath;
    std::uint64_t slotCount = 0;
    std::optional<std::string> added;
    std::optional<double> ratioWH;
    std::optional<std::string> sourcePath;
};

Json layout_entry_json(const LayoutEntry& entry);
JsonText layout_entries_json(const std::vector<LayoutEntry>& entries);

// The order of layout and typo lists: entries with `added` first, newest
// (greatest text) first; then, and among entries without it, natural order of ids.
int natural_name_cmp(const std::optional<std::string>& added_a, std::string_view id_a,
                     const std::optional<std::string>& added_b, std::string_view id_b);

// Every "<stem>.json" up to two folder levels below `root` (links not
// followed; "manifest" and "index" stems left out in any letter case), with
// the JSON's fields where it reads and defaults where it does not, sorted by
// natural_name_cmp. Fails with "Không phải thư mục: <root>" when root is no folder.
std::expected<std::vector<LayoutEntry>, std::string> scan_layout_folder(const std::string& root);

}  // namespace kalemo::layouts
