#pragma once
// Which file-system names may become text for the page.
//
// Linux names are bytes; the page and every JSON record hold UTF-8 text. A
// name that is not valid UTF-8 cannot be shown, sent back or written into a
// record without changing it, so such names are left out: folder walks skip
// them and no path that holds one is handed to the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kalemo {

// The path's text when its bytes are valid UTF-8; nothing otherwise.
std::optional<std::string> page_path_text(const std::filesystem::path& path);

// Whether one entry name of a folder may be listed.
bool is_page_name(std::string_view name);

}  // namespace kalemo
