#include "lib/file_signatures.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "lib/json.hpp"

namespace kalemo {

namespace {

bool starts_with(std::span<const unsigned char> b, std::string_view sig, std::size_t at = 0) {
    return b.size() >= at + sig.size() &&
           std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char s, unsigned char c) { return static_cast<unsigned char>(s) == c; });
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// SVG markup declares its root element within the first kilobytes (after an XML declaration,
// comments and a document type at most).
constexpr std::size_t svg_root_search_bytes = 64 * 1024;

bool is_svg(std::span<const unsigned char> b) {
    std::size_t at = starts_with(b, "\xef\xbb\xbf") ? 3 : 0;
    while (at < b.size() && is_blank(b[at])) ++at;
    if (at >= b.size() || b[at] != '<') return false;
    auto head = b.subspan(at, std::min(b.size() - at, svg_root_search_bytes));
    constexpr std::string_view root = "<svg";
    return std::search(head.begin(), head.end(), root.begin(), root.end(),
                       [](unsigned char c, char r) { return c == static_cast<unsigned char>(r); }) != head.end();
}

}  // namespace

bool is_image_content(std::span<const unsigned char> b) {
    if (starts_with(b, "\xff\xd8\xff") || starts_with(b, "\x89PNG\r\n\x1a\n") || starts_with(b, "GIF87a") ||
        starts_with(b, "GIF89a") || (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) || starts_with(b, "BM") ||
        starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4)) ||
        starts_with(b, "8BPS"))
        return true;
    return is_svg(b);
}

bool is_font_content(std::span<const unsigned char> b) {
    for (std::string_view tag :
         {std::string_view("\0\1\0\0", 4), std::string_view("OTTO"), std::string_view("true"), std::string_view("typ1"),
          std::string_view("ttcf"), std::string_view("wOFF"), std::string_view("wOF2")})
        if (starts_with(b, tag)) return true;
    return false;
}

bool is_json_object_text(std::string_view text) {
    auto first = std::ranges::find_if_not(text, [](char c) { return is_blank(static_cast<unsigned char>(c)); });
    return first != text.end() && *first == '{' && Json::accept(text);
}

}  // namespace kalemo
