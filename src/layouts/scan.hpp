#pragma once
// Listing the layout templates of a folder tree.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::layouts {

using kalemo::LayoutEntry;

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
