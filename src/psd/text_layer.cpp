/*
 * Reads a text layer's content, font, size, colour and alignment out of a type-tool block by
 * looking for fixed byte strings. parse_type_tool first needs a complete "Txt TEXT" item and gives
 * no result without one; the other values are looked up separately, so a missing one does not stop
 * the rest. Style values are searched from the first "/StyleRun" on, while font names come from
 * the list after "/FontSet", which the font number indexes.
 */
#include "psd/text_layer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "lib/encoding.hpp"

namespace kalemo::psd {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Returns an offset into the whole of data, not relative to from. Checking from first keeps the
// subtraction from wrapping, and passing npos as from gives npos again.
std::size_t find_bytes(Bytes data, std::string_view key, std::size_t from) {
    if (from >= data.size() || key.size() > data.size() - from) return npos;
    std::string_view hay(reinterpret_cast<const char*>(data.data()), data.size());
    return hay.find(key, from);
}

// -?(digits[.digits]|.digits) as the number grammar of the engine data.
std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    bool digits = false, point = false;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9')
            digits = true;
        else if (text[j] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits) return std::nullopt;
    double value = 0;
    // from_chars refuses a leading "." after "-" no differently than it parses it; spell it out.
    std::string normal(text);
    // The zero goes in after the sign, so "-.5" becomes "-0.5".
    if (normal[i] == '.') normal.insert(i, "0");
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
    return value;
}

// Font names are UTF-16 strings in the engine data; a name that is not valid UTF-16 is skipped.
std::optional<std::string> strict_utf16be(const std::vector<std::uint8_t>& bytes) {
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        unsigned u = (unsigned(bytes[2 * i]) << 8) | bytes[2 * i + 1];
        // A high surrogate needs a low one right after it: D83D DE00 passes, D83D 0041 does not.
        // The extra ++i steps over the low half, which would otherwise be taken for a lone one.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return std::nullopt;
            unsigned low = (unsigned(bytes[2 * i + 2]) << 8) | bytes[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return decode_utf16be(Bytes(bytes.data(), units * 2));
}

// Collects the raw UTF-16 bytes of a name that begins at start, just past the opening parenthesis,
// leaving out a byte order mark and undoing backslash escapes. An unclosed name runs to the end of
// the data.
void font_name_bytes(Bytes data, std::size_t start, std::vector<std::uint8_t>& taken) {
    taken.clear();
    std::size_t i = start;
    if (i + 1 < data.size() && data[i] == 0xFE && data[i + 1] == 0xFF) i += 2;
    while (i < data.size()) {
        const std::uint8_t b = data[i];
        if (b == '\\' && i + 1 < data.size()) {
            taken.push_back(data[i + 1]);
            i += 2;
        } else if (b == ')' && taken.size() % 2 == 0) {
            // After an even count a new unit would begin here, so ")" closes the name; after an
            // odd count 0x29 is the low byte of a unit, as in U+0129, and is kept.
            break;
        } else {
            taken.push_back(b);
            ++i;
        }
    }
}

std::vector<std::string> font_list(Bytes data) {
    std::vector<std::string> fonts;
    const std::size_t font_set = find_bytes(data, "/FontSet", 0);
    if (font_set == npos) return fonts;
    const std::size_t style_run = find_bytes(data, "/StyleRun", font_set);
    std::vector<std::uint8_t> taken;
    std::size_t p = find_bytes(data, "/Name (", font_set);
    while (p != npos && fonts.size() < 33) {
        // Names beyond "/StyleRun" are not part of the list, though the first name is taken
        // wherever it stands.
        if (!fonts.empty() && style_run != npos && style_run < p) break;
        font_name_bytes(data, p + 7, taken);
        // An odd count is left just when the data ended inside a unit; the half unit is dropped.
        if (taken.size() % 2 == 1) taken.pop_back();
        if (auto name = strict_utf16be(taken)) fonts.push_back(std::move(*name));
        p = find_bytes(data, "/Name (", p + 7);
    }
    return fonts;
}

bool is_invisible_font(const std::string& name) { return name.starts_with("AdobeInvisFont"); }

// Lossy UTF-8 is only needed to find "]" and white space among ASCII numbers;
// any non-ASCII byte can stand as a separator-free letter that fails to parse.
std::optional<std::string> fill_color(Bytes data, std::size_t from) {
    const std::size_t fill = find_bytes(data, "/FillColor", from);
    if (fill == npos) return std::nullopt;
    const std::size_t values = find_bytes(data, "/Values [", fill);
    if (values == npos) return std::nullopt;
    const std::size_t start = values + 9;
    const std::size_t len = std::min<std::size_t>(80, data.size() - start);
    std::string_view text(reinterpret_cast<const char*>(data.data()) + start, len);
    if (auto close = text.find(']'); close != npos) text = text.substr(0, close);
    std::vector<double> numbers;
    std::size_t i = 0;
    auto is_space = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !is_space(text[j])) ++j;
        if (j > i) {
            double v = 0;
            std::string_view piece = text.substr(i, j - i);
            if (piece.front() == '+') piece.remove_prefix(1);
            auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
            // Pieces that are not numbers are passed over, so "1.0 x 0.2 0.5 1.0" still yields
            // four values.
            if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size()) numbers.push_back(v);
        }
        i = j;
    }
    if (numbers.size() < 4) return std::nullopt;
    std::array<unsigned char, 3> channels{};
    // The first value is skipped and the next three become red, green and blue: 0.2 gives 51, or
    // 33 in hex, and 0.5 gives 127.5, rounded to 128, or 80.
    for (int k = 1; k <= 3; ++k) {
        double f = numbers[k];
        f = std::isnan(f) ? 0.0 : std::min(std::max(f, 0.0), 1.0);
        channels[k - 1] = static_cast<unsigned char>(std::round(f * 255.0));
    }
    std::string color = "#";
    append_hex(channels, color);
    return color;
}

}  // namespace

void keep_number_chars(Bytes bytes, std::string& out) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == ' ') ++i;
    auto is_number_char = [](std::uint8_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    while (i < bytes.size() && is_number_char(bytes[i])) out.push_back(static_cast<char>(bytes[i++]));
}

// Just the first match counts: if no number follows it, later matches are not tried.
std::optional<double> number_after_key(Bytes data, std::string_view key, std::size_t from) {
    const std::size_t at = find_bytes(data, key, from);
    if (at == npos) return std::nullopt;
    std::string text;
    keep_number_chars(data.subspan(at + key.size()), text);
    return parse_decimal(text);
}

std::optional<LayerText> parse_type_tool(Bytes data) {
    if (data.size() < 8) return std::nullopt;
    double scale = 1.0;
    // Fifty bytes hold a two-byte field and six doubles; the fourth double starts at 2 + 3 × 8 =
    // 26. Its absolute value is used, so a negative one still gives a positive scale. A shorter
    // block keeps the scale 1.
    if (data.size() >= 50) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | data[26 + i];
        scale = std::fabs(std::bit_cast<double>(bits));
    }

    const std::size_t k = find_bytes(data, "Txt TEXT", 0);
    if (k == npos || k + 12 > data.size()) return std::nullopt;
    // Held in 64 bits so that doubling the largest 32-bit count cannot wrap past the size check.
    const std::uint64_t n = (std::uint64_t(data[k + 8]) << 24) | (std::uint64_t(data[k + 9]) << 16) |
                            (std::uint64_t(data[k + 10]) << 8) | data[k + 11];
    if (k + 12 + 2 * n > data.size()) return std::nullopt;
    LayerText text;
    text.content = decode_utf16be(data.subspan(k + 12, static_cast<std::size_t>(2 * n)));
    while (!text.content.empty() && text.content.back() == '\0') text.content.pop_back();
    for (char& c : text.content)
        if (c == '\r') c = '\n';

    const std::vector<std::string> fonts = font_list(data);
    const std::size_t style_run = find_bytes(data, "/StyleRun", 0);
    const std::size_t q = style_run == npos ? 0 : style_run;

    std::optional<std::string> font;
    bool resolved = false;
    if (auto v = number_after_key(data, "/Font ", q)) {
        // The index is compared as a double, since converting a huge value to an integer first
        // would be undefined. Negative numbers count as 0 and 1.9 as 1.
        const double index = *v < 0 || std::isnan(*v) ? 0.0 : std::trunc(*v);
        if (index < static_cast<double>(fonts.size())) {
            const std::string& name = fonts[static_cast<std::size_t>(index)];
            if (!is_invisible_font(name)) font = name;
            // An index inside the list settles the matter even for an invisible font: the font
            // then stays empty and the fallback below is not tried.
            resolved = true;
        }
    }
    if (!resolved) {
        for (const std::string& name : fonts) {
            if (!is_invisible_font(name)) {
                font = name;
                break;
            }
        }
    }
    text.font = font;

    if (auto v = number_after_key(data, "/FontSize ", q)) text.font_size = *v * scale;
    text.color = fill_color(data, q);

    // Searched from the start of the block, unlike the style values, so it may stand before the
    // style run.
    if (auto v = number_after_key(data, "/Justification ", 0)) {
        double t = std::isnan(*v) ? 0.0 : std::trunc(*v);
        // Bounds the value to the int32 range, outside which the cast is undefined.
        t = std::min(std::max(t, -2147483648.0), 2147483647.0);
        const auto j = static_cast<std::int32_t>(t);
        text.align = j == 2 ? "center" : j == 1 ? "right" : "left";
    }
    return text;
}

}  // namespace kalemo::psd
