#include "lib/file_signatures.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lib/json.hpp"

namespace kalemo {

namespace {

using Bytes = std::span<const unsigned char>;

bool starts_with(Bytes b, std::string_view sig, std::size_t at = 0) {
    return b.size() >= at + sig.size() &&
           std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char s, unsigned char c) { return static_cast<unsigned char>(s) == c; });
}

std::uint32_t be16(Bytes b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t{b[at + 1]} << 8 | b[at]; }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at + 2) << 16 | le16(b, at); }

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Eight bytes with a line end and a control character in them: no text begins so.
bool is_png(Bytes b) { return starts_with(b, "\x89PNG\r\n\x1a\n"); }

bool is_webp(Bytes b) { return starts_with(b, "RIFF") && starts_with(b, "WEBP", 8); }

// "BM", then a file header whose reserved words are 0 and an information header of one of
// the sizes the format's versions define, with the pixels after both.
bool is_bmp(Bytes b) {
    if (!starts_with(b, "BM") || b.size() < 26 || le32(b, 6) != 0) return false;
    const std::uint32_t info = le32(b, 14);
    const bool known =
        info == 12 || info == 16 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
    return known && le32(b, 10) >= 14 + info;
}

// Byte order, 42, and the first directory after the header.
bool is_tiff(Bytes b) {
    if (b.size() < 8) return false;
    if (starts_with(b, std::string_view("II*\0", 4))) return le32(b, 4) >= 8;
    if (starts_with(b, std::string_view("MM\0*", 4))) return be32(b, 4) >= 8;
    return false;
}

// "8BPS", version 1 (PSD) or 2 (PSB), six reserved zero bytes.
bool is_psd(Bytes b) {
    if (!starts_with(b, "8BPS") || b.size() < 12) return false;
    const std::uint32_t version = be16(b, 4);
    return (version == 1 || version == 2) && std::all_of(b.begin() + 6, b.begin() + 12, [](auto c) { return c == 0; });
}

// SVG markup declares its root element within the first kilobytes (after an XML declaration,
// comments and a document type at most).
constexpr std::size_t svg_root_search_bytes = 64 * 1024;

// Skips what may come before the root element; the position of the root's "<", or npos.
std::size_t svg_root_at(std::string_view text) {
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && is_blank(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size() || text[at] != '<') return std::string_view::npos;
        auto skip_to = [&](std::string_view end) {
            const std::size_t found = text.find(end, at);
            return found == std::string_view::npos ? found : found + end.size();
        };
        std::size_t next = std::string_view::npos;
        if (text.substr(at).starts_with("<?"))
            next = skip_to("?>");
        else if (text.substr(at).starts_with("<!--"))
            next = skip_to("-->");
        else if (text.substr(at).starts_with("<!DOCTYPE")) {
            // An internal subset in brackets may hold ">" of its own.
            const std::size_t bracket = text.find('[', at), close = text.find('>', at);
            if (bracket != std::string_view::npos && bracket < close) {
                at = bracket;
                next = skip_to("]");
                if (next != std::string_view::npos) next = text.find('>', next);
                if (next != std::string_view::npos) ++next;
            } else
                next = skip_to(">");
        } else
            return at;
        if (next == std::string_view::npos) return next;
        at = next;
    }
}

bool is_svg(Bytes b) {
    std::size_t start = starts_with(b, "\xef\xbb\xbf") ? 3 : 0;
    const auto head = b.subspan(start, std::min(b.size() - start, svg_root_search_bytes));
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const std::size_t root = svg_root_at(text);
    if (root == std::string_view::npos || !text.substr(root).starts_with("<svg") || text.size() <= root + 4)
        return false;
    const char after = text[root + 4];
    return is_blank(static_cast<unsigned char>(after)) || after == '>' || after == '/';
}

constexpr std::uint32_t max_font_tables = 1024;

// An sfnt directory: a table count, and the first table record's tag in printable ASCII.
bool is_sfnt(Bytes b) {
    if (b.size() < 28) return false;
    const std::uint32_t tables = be16(b, 4);
    if (tables == 0 || tables > max_font_tables) return false;
    return std::all_of(b.begin() + 12, b.begin() + 16, [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

bool is_font_collection(Bytes b) {
    if (!starts_with(b, "ttcf") || b.size() < 16) return false;
    const std::uint32_t major = be16(b, 4), fonts = be32(b, 8);
    return (major == 1 || major == 2) && be16(b, 6) == 0 && fonts >= 1 && fonts <= max_font_tables;
}

// WOFF and WOFF2 headers: a table count and a zero reserved word.
bool is_web_font(Bytes b) {
    if ((!starts_with(b, "wOFF") && !starts_with(b, "wOF2")) || b.size() < 44) return false;
    const std::uint32_t tables = be16(b, 12);
    return tables >= 1 && tables <= max_font_tables && be16(b, 14) == 0;
}

}  // namespace

bool is_image_content(Bytes b) {
    return starts_with(b, "\xff\xd8\xff") || is_png(b) || starts_with(b, "GIF87a") || starts_with(b, "GIF89a") ||
           is_webp(b) || is_bmp(b) || is_tiff(b) || is_psd(b) || is_svg(b);
}

bool is_font_content(Bytes b) {
    for (std::string_view tag : {std::string_view("\0\1\0\0", 4), std::string_view("OTTO"), std::string_view("true"),
                                 std::string_view("typ1")})
        if (starts_with(b, tag)) return is_sfnt(b);
    return is_font_collection(b) || is_web_font(b);
}

bool is_psd_content(Bytes b) { return is_psd(b); }

bool is_json_object_text(std::string_view text) {
    auto first = std::ranges::find_if_not(text, [](char c) { return is_blank(static_cast<unsigned char>(c)); });
    return first != text.end() && *first == '{' && Json::accept(text);
}

}  // namespace kalemo
