/*
 * Compares names and extensions without regard to ASCII case. Everything rests on a per-character
 * fold that ignores the locale, and `has_extension_in` looks up what `lower_extension` extracts.
 */
#include "lib/file_types.hpp"

#include <algorithm>

namespace kalemo {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) { return ascii_lower(c); });
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Only `text` is folded, so a capital in `lower_suffix` would never match.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower_suffix) {
    if (text.size() < lower_suffix.size()) return false;
    return std::ranges::equal(text.substr(text.size() - lower_suffix.size()), lower_suffix,
                              [](char a, char b) { return ascii_lower(a) == b; });
}

std::string lower_extension(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension. "a.b/c" gives "" because only the last
    // component is searched, and "x.tar.GZ" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return {};
    return ascii_lower(name.substr(dot + 1));
}

bool has_extension_in(std::string_view path, std::span<const std::string_view> extensions) {
    const std::string ext = lower_extension(path);
    // An empty extension is refused even if the list holds "".
    return !ext.empty() && std::ranges::find(extensions, ext) != extensions.end();
}

}  // namespace kalemo
