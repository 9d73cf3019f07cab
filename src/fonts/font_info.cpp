/*
 * Reads a font's family name, PostScript name and Vietnamese coverage through FreeType, from a
 * file or from bytes in memory. Both entry points hand open_and_describe a function that opens
 * face 0; it describes the face and closes it before returning. Faces belong to the calling
 * thread's own library and must not be passed to another thread. A font that cannot be opened
 * gives no result, while a missing name falls back to the file's stem.
 */
#include "fonts/font_info.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <memory>

#include "lib/file_types.hpp"

namespace kalemo::fonts {

namespace {

namespace fs = std::filesystem;

// FreeType's library object may be used by one thread at a time: each pool thread keeps its own.
class ThreadLibrary {
public:
    ThreadLibrary() {
        // A failed start leaves a null library, which open_and_describe turns into an empty
        // result.
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~ThreadLibrary() {
        if (library_) FT_Done_FreeType(library_);
    }
    // A copy would release the same library twice.
    ThreadLibrary(const ThreadLibrary&) = delete;
    ThreadLibrary& operator=(const ThreadLibrary&) = delete;
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// Created at a thread's first call and released when that thread ends, so no lock is needed.
FT_Library thread_library() {
    thread_local ThreadLibrary library;
    return library.get();
}

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// Encodes one code point in 1 to 4 bytes: 0x1EA2 becomes E1 BA A2. Surrogates are not checked
// here; decode_utf16be has already paired or refused them.
void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Strict UTF-16BE: an odd length or an unpaired surrogate does not decode.
std::optional<std::string> decode_utf16be(const FT_Byte* bytes, FT_UInt length) {
    if (length % 2 != 0) return std::nullopt;
    std::string out;
    for (FT_UInt i = 0; i < length; i += 2) {
        char32_t unit = (char32_t(bytes[i]) << 8) | bytes[i + 1];
        if (unit >= 0xD800 && unit < 0xDC00) {
            // A pair needs four bytes from i on; text that ends after the high half is refused.
            if (i + 3 >= length) return std::nullopt;
            char32_t low = (char32_t(bytes[i + 2]) << 8) | bytes[i + 3];
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            return std::nullopt;
        }
        append_utf8(unit, out);
    }
    return out;
}

// Decides which character maps may be asked about Unicode characters. Apple's Unicode platform is
// accepted with any encoding, Microsoft's only with its two Unicode encodings, the 32-bit one only
// in formats 12 and 13.
bool is_unicode_subtable(FT_CharMap map) {
    const FT_Long format = FT_Get_CMap_Format(map);
    // Format 8 mixes 16- and 32-bit codes and format 14 holds variation sequences: neither maps a character here.
    if (format == 8 || format == 14 || format < 0) return false;
    if (map->platform_id == TT_PLATFORM_APPLE_UNICODE) return true;
    if (map->platform_id != TT_PLATFORM_MICROSOFT) return false;
    if (map->encoding_id == TT_MS_ID_UNICODE_CS) return true;
    return map->encoding_id == TT_MS_ID_UCS_4 && (format == 12 || format == 13);
}

// A sample of tone marks, horned vowels, stacked accents and the barred d. One missing character
// is enough for a font to count as not covering Vietnamese.
constexpr std::array<char32_t, 12> vietnamese_test_set = {0x00C1, 0x00C0, 0x00C3, 0x1EA2, 0x1EA0, 0x01A1,
                                                          0x01B0, 0x1EBF, 0x1ED1, 0x1EEF, 0x1EC7, 0x0111};

// The source travels as an untyped pointer, so each opener must cast it back to exactly the type
// its caller passed.
std::optional<ScannedFont> open_and_describe(FT_Error (*open)(FT_Library, FT_Face*, const void*), const void* source,
                                             const fs::path& path) {
    FT_Library library = thread_library();
    if (!library) return std::nullopt;
    FT_Face raw = nullptr;
    if (open(library, &raw, source) != 0 || !raw) return std::nullopt;
    // Owned from here on, so the face is closed on return; the description holds its own strings
    // and outlives it.
    FacePtr face(raw);
    return describe_face(face.get(), path);
}

struct MemorySource {
    const unsigned char* data;
    std::size_t size;
};

}  // namespace

// Goes by the extension alone; whether the content is a font shows only when a face is opened.
bool is_font_file(const fs::path& path) {
    const std::string ext = lower_extension(path.string());
    return ext == "ttf" || ext == "otf" || ext == "ttc";
}

std::string file_stem_text(const fs::path& path) {
    if (!path.has_filename()) return {};
    return path.stem().string();
}

std::optional<std::string> font_name(FT_Face face, std::uint16_t name_id) {
    // The raw table, read here rather than through FreeType's name list, which drops empty
    // records: an empty first match must still stop the lookup.
    FT_ULong length = 0;
    // With no buffer this call only reports the table's length. Six bytes are the header: version,
    // record count and start of the string storage.
    if (FT_Load_Sfnt_Table(face, TTAG_name, 0, nullptr, &length) != 0 || length < 6) return std::nullopt;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_name, 0, table.data(), &length) != 0) return std::nullopt;
    // Reads big-endian without a bounds check, so each use must first know that both bytes lie
    // inside the table.
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>((table[at] << 8) | table[at + 1]); };
    const std::size_t count = u16(2), strings = u16(4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rec = 6 + 12 * i;
        // The count comes from the font and may promise more records than the table holds. Record
        // 2 starts at 6 + 24 = 30 and needs a length of at least 42.
        if (rec + 12 > length) break;
        const std::uint16_t platform = u16(rec), encoding = u16(rec + 2), id = u16(rec + 6);
        if (id != name_id) continue;
        const bool unicode = platform == TT_PLATFORM_APPLE_UNICODE;
        const bool windows =
            platform == TT_PLATFORM_MICROSOFT && (encoding == TT_MS_ID_SYMBOL_CS || encoding == TT_MS_ID_UNICODE_CS);
        if (!unicode && !windows) continue;
        // The first matching record decides, even when it holds nothing usable.
        const std::size_t size = u16(rec + 8), start = strings + u16(rec + 10);
        // Offsets are also the font's own claim: with strings at 42, an offset of 10 and a size of
        // 20 need 72 bytes.
        if (start + size > length) return std::nullopt;
        auto text = decode_utf16be(table.data() + start, static_cast<FT_UInt>(size));
        if (!text || text->empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// A character counts as covered when any of the Unicode maps gives it a glyph, so different maps
// may supply different characters. Glyph 0 means missing.
bool covers_vietnamese(FT_Face face) {
    std::vector<FT_CharMap> unicode;
    for (FT_Int i = 0; i < face->num_charmaps; ++i)
        if (is_unicode_subtable(face->charmaps[i])) unicode.push_back(face->charmaps[i]);
    if (unicode.empty()) return false;
    // The search switches the face's active map, so the earlier choice is kept and put back
    // afterwards.
    FT_CharMap selected = face->charmap;
    bool all = true;
    for (char32_t c : vietnamese_test_set) {
        const bool mapped = std::ranges::any_of(
            unicode, [&](FT_CharMap map) { return FT_Set_Charmap(face, map) == 0 && FT_Get_Char_Index(face, c) != 0; });
        if (!mapped) {
            all = false;
            break;
        }
    }
    if (selected) FT_Set_Charmap(face, selected);
    return all;
}

ScannedFont describe_face(FT_Face face, const fs::path& path) {
    const std::string stem = file_stem_text(path);
    ScannedFont font;
    // Each name falls back on its own, so a font may keep its real family name and take only the
    // PostScript name from the file.
    font.family = font_name(face, TT_NAME_ID_FONT_FAMILY).value_or(stem);
    font.postscript = font_name(face, TT_NAME_ID_PS_NAME).value_or(stem);
    font.path = path.string();
    font.hasVietnamese = covers_vietnamese(face);
    return font;
}

std::optional<ScannedFont> font_face_info(const fs::path& path) {
    // FreeType reads only the tables it needs, so a large collection costs its header and names, not its glyphs.
    return open_and_describe(
        [](FT_Library library, FT_Face* face, const void* source) {
            return FT_New_Face(library, static_cast<const fs::path*>(source)->c_str(), 0, face);
        },
        &path, path);
}

// FreeType does not copy the bytes, so data must stay valid during the call. It is not needed
// afterwards, because the face is closed before the result is returned.
std::optional<ScannedFont> font_data_info(const unsigned char* data, std::size_t size, const fs::path& path) {
    const MemorySource source{data, size};
    return open_and_describe(
        [](FT_Library library, FT_Face* face, const void* from) {
            const auto* memory = static_cast<const MemorySource*>(from);
            return FT_New_Memory_Face(library, memory->data, static_cast<FT_Long>(memory->size), 0, face);
        },
        &source, path);
}

}  // namespace kalemo::fonts
