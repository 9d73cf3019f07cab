#pragma once
// Builds font files for tests and benchmarks out of the tables of an installed font:
// tables replaced or added, a name table or character map of chosen records, and
// collections of several fonts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kalemo::fonts::testing {

using Bytes = std::vector<unsigned char>;

// The tables of a single-font sfnt file by tag ("name", "cmap", ...), and its version tag.
struct Sfnt {
    std::uint32_t version = 0x00010000;
    std::map<std::string, Bytes> tables;
};

// Empty tables when the file is not a single sfnt font.
Sfnt read_sfnt(const std::filesystem::path& path);
Bytes write_sfnt(const Sfnt& font);

struct NameRecord {
    std::uint16_t platform, encoding, language, name_id;
    std::u16string text;
};
// A format-0 name table with the records in the given order (UTF-16BE strings).
Bytes name_table(const std::vector<NameRecord>& records);

// A character map with one Windows Unicode (3, 1) format-4 subtable mapping each code point to `glyph`.
Bytes cmap_table(const std::vector<char32_t>& code_points, std::uint16_t glyph = 1);

// A TrueType collection ("ttcf" 1.0) holding the given single fonts in order.
Bytes collection(const std::vector<Bytes>& fonts);

// The first installed font file with this name below /usr/share/fonts; empty when there is none.
std::filesystem::path installed_font(const std::string& file_name);

void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace kalemo::fonts::testing
