/*
 * Gates paths and entry names on UTF-8 validity, passing the native bytes on unconverted when they
 * qualify.
 */
#include "lib/page_paths.hpp"

#include "lib/names.hpp"

namespace kalemo {

std::optional<std::string> page_path_text(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

bool is_page_name(std::string_view name) { return is_valid_utf8(name); }

}  // namespace kalemo
