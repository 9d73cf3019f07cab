#pragma once
// The values of a text layer, read from its type-tool ("TySh") block by
// searching the block's bytes for fixed keys; the engine data is never parsed
// as a structure.

#include <cstddef>
#include <optional>
#include <string>

#include "psd/byte_cursor.hpp"

namespace kalemo::psd {

struct LayerText {
    std::string content;               // line breaks are LF
    std::optional<std::string> font;   // PostScript name from the font set
    std::optional<double> font_size;   // first style run, in document pixels
    std::optional<std::string> color;  // "#rrggbb", lower-case
    std::optional<std::string> align;  // "left", "right" or "center"

    bool operator==(const LayerText&) const = default;
};

// None when the block holds no complete "Txt TEXT" item: the layer is then an
// ordinary pixel layer. Every search stays inside `data`.
std::optional<LayerText> parse_type_tool(Bytes data);

// The number written after the first `key` at or after `from`.
std::optional<double> number_after_key(Bytes data, std::string_view key, std::size_t from);
// Appends the characters of a number at the start of `bytes` (spaces skipped first).
void keep_number_chars(Bytes bytes, std::string& out);

}  // namespace kalemo::psd
