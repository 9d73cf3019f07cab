/*
 * Takes a single-font sfnt file apart into a map of tables and puts such a map back together as
 * bytes; the name, cmap and collection builders make replacement tables or join finished fonts.
 * Numbers are big-endian throughout: the put helpers append, while `set32` overwrites bytes that
 * already exist. The read helpers do not check bounds, so their callers must know that the bytes
 * are there.
 */
#include "fonts/test_sfnt.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kalemo::fonts::testing {

namespace {

namespace fs = std::filesystem;

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
void set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Sums the table as big-endian 32-bit words modulo 2^32, a short last word being filled up with
// zeros: 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t checksum(const Bytes& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < table.size() ? table[i + k] : 0);
        sum += word;
    }
    return sum;
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Sfnt read_sfnt(const fs::path& path) {
    const Bytes b = read_all(path);
    Sfnt font;
    if (b.size() < 12) return font;
    font.version = be32(b, 0);
    // A collection stops here too, since its first four bytes are "ttcf"; the caller then sees no
    // tables.
    if (font.version != 0x00010000 && font.version != 0x4F54544F) return font;  // TrueType or "OTTO"
    const std::uint16_t count = be16(b, 4);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * std::size_t(i);
        // One record or table reaching past the end discards the whole font, so that a cut file
        // never yields only some of its tables.
        if (rec + 16 > b.size()) return {};
        const std::string tag(reinterpret_cast<const char*>(&b[rec]), 4);
        const std::uint32_t offset = be32(b, rec + 8), length = be32(b, rec + 12);
        if (std::size_t(offset) + length > b.size()) return {};
        font.tables[tag] = Bytes(b.begin() + offset, b.begin() + offset + length);
    }
    return font;
}

Bytes write_sfnt(const Sfnt& font) {
    const auto count = static_cast<std::uint16_t>(font.tables.size());
    // The directory's binary search fields come from the largest power of two not above the table
    // count: 10 tables give 8, so 128, 3 and 32 are written.
    std::uint16_t power = 1, log2 = 0;
    while (power * 2 <= count) power *= 2, ++log2;
    Bytes out;
    put32(out, font.version);
    put16(out, count);
    put16(out, power * 16u);
    put16(out, log2);
    put16(out, count * 16u - power * 16u);
    std::size_t offset = 12 + 16 * std::size_t(count);
    for (const auto& [tag, data] : font.tables) {  // the map keeps the tags sorted, as the directory must be
        out.insert(out.end(), tag.begin(), tag.end());
        put32(out, checksum(data));
        put32(out, static_cast<std::uint32_t>(offset));
        put32(out, static_cast<std::uint32_t>(data.size()));
        // Must round exactly as the padding loop below does, or later offsets miss their tables: a
        // 5-byte table moves the offset by 8, while its directory entry still says 5.
        offset += (data.size() + 3) & ~std::size_t(3);
    }
    for (const auto& entry : font.tables) {
        out.insert(out.end(), entry.second.begin(), entry.second.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// Header and records grow in `head` and the text in `strings`, so the size of `strings` before a
// text is added is that record's offset. Lengths and offsets count bytes: "Ab" and "C" get lengths
// 4 and 2 and offsets 0 and 4, with the text starting at byte 30 (6 + 12 × 2).
Bytes name_table(const std::vector<NameRecord>& records) {
    Bytes head, strings;
    put16(head, 0);
    put16(head, static_cast<std::uint32_t>(records.size()));
    put16(head, static_cast<std::uint32_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        put16(head, r.platform);
        put16(head, r.encoding);
        put16(head, r.language);
        put16(head, r.name_id);
        put16(head, static_cast<std::uint32_t>(2 * r.text.size()));
        put16(head, static_cast<std::uint32_t>(strings.size()));
        for (char16_t c : r.text) put16(strings, c);
    }
    head.insert(head.end(), strings.begin(), strings.end());
    return head;
}

Bytes cmap_table(const std::vector<char32_t>& code_points, std::uint16_t glyph) {
    std::vector<char32_t> codes = code_points;
    // Segments must stand in ascending order without repeats. Codes from 0xFFFF up are dropped, as
    // the format has 16 bits per code and the closing segment takes 0xFFFF itself.
    std::ranges::sort(codes);
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::erase_if(codes, [](char32_t c) { return c >= 0xFFFF; });
    const auto segments = static_cast<std::uint32_t>(codes.size() + 1);  // one per code, then the closing one
    Bytes sub;
    put16(sub, 4);
    put16(sub, 0);  // length, set below
    put16(sub, 0);
    put16(sub, segments * 2);
    std::uint32_t power = 1, log2 = 0;
    while (power * 2 <= segments) power *= 2, ++log2;
    put16(sub, power * 2);
    put16(sub, log2);
    put16(sub, segments * 2 - power * 2);
    for (char32_t c : codes) put16(sub, c);
    put16(sub, 0xFFFF);
    put16(sub, 0);
    // Start codes equal the end codes written above, because each segment covers a single code.
    for (char32_t c : codes) put16(sub, c);
    put16(sub, 0xFFFF);
    // A reader adds this delta to the code modulo 65536: for glyph 1 and code 0x41 it is 0xFFC0,
    // and 0x41 + 0xFFC0 wraps to 1. The closing segment's delta of 1 takes 0xFFFF to glyph 0, the
    // missing glyph.
    for (char32_t c : codes) put16(sub, (glyph - c) & 0xFFFF);
    put16(sub, 1);
    // Zero range offsets tell the reader to use the delta alone, so no glyph array follows.
    for (std::uint32_t i = 0; i < segments; ++i) put16(sub, 0);
    // The length is known only now: 16 + 8 × segments bytes, so three codes (four segments) make
    // 48.
    sub[2] = static_cast<unsigned char>(sub.size() >> 8);
    sub[3] = static_cast<unsigned char>(sub.size());
    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 3);
    put16(out, 1);
    // The subtable starts behind the 4-byte header and one 8-byte encoding record.
    put32(out, 12);
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

// The first pass writes where each font will start, the second appends the fonts. Both round up to
// four bytes, so the starts agree with the data. Each input must be a complete sfnt font, as its
// directory is read unchecked.
Bytes collection(const std::vector<Bytes>& fonts) {
    Bytes out;
    put32(out, 0x74746366);  // "ttcf"
    put32(out, 0x00010000);
    put32(out, static_cast<std::uint32_t>(fonts.size()));
    const std::size_t header = out.size() + 4 * fonts.size();
    std::vector<std::size_t> bases;
    std::size_t at = header;
    for (const auto& f : fonts) {
        bases.push_back(at);
        put32(out, static_cast<std::uint32_t>(at));
        at += (f.size() + 3) & ~std::size_t(3);
    }
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        Bytes f = fonts[k];
        // Table offsets in a collection count from the start of the collection file.
        const std::uint16_t count = be16(f, 4);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::size_t rec = 12 + 16 * std::size_t(i);
            // With two fonts the header takes 20 bytes, so a table at 172 in the first font moves
            // to 192.
            set32(f, rec + 8, static_cast<std::uint32_t>(be32(f, rec + 8) + bases[k]));
        }
        out.insert(out.end(), f.begin(), f.end());
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

fs::path installed_font(const std::string& file_name) {
    std::error_code ec;
    // A missing folder or an error on the way ends the search with an empty path instead of
    // throwing. Among files of the same name, the directory order decides which one is returned.
    for (fs::recursive_directory_iterator it("/usr/share/fonts", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == file_name) return it->path();
    return {};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kalemo::fonts::testing
