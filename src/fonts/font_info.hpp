#pragma once
// One description of a font file, shared by the folder scan and the file loads:
// its family and PostScript names from the name table and whether its character
// map covers Vietnamese.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/records.hpp"

typedef struct FT_FaceRec_* FT_Face;  // NOLINT(modernize-use-using): FreeType's own declaration

namespace kalemo::fonts {

// "ttf", "otf" or "ttc" in any letter case: the files a folder scan lists.
bool is_font_file(const std::filesystem::path& path);

// The file name without its last extension; "" without a file name.
std::string file_stem_text(const std::filesystem::path& path);

// The first Unicode or Windows (encoding 0 or 1) name record with this id, in table
// order, decoded from UTF-16BE; nothing when it is empty, does not decode or is absent.
std::optional<std::string> font_name(FT_Face face, std::uint16_t name_id);

// Whether every letter of the Vietnamese test set maps to a glyph in some Unicode subtable.
bool covers_vietnamese(FT_Face face);

// The names and coverage of an opened face; names fall back to the file's stem.
ScannedFont describe_face(FT_Face face, const std::filesystem::path& path);

// The description of face 0 of a file, or nothing when it cannot be opened as a font.
std::optional<ScannedFont> font_face_info(const std::filesystem::path& path);

// Face 0 of a font held in memory, described as `font_face_info` does; nothing when it does not parse.
std::optional<ScannedFont> font_data_info(const unsigned char* data, std::size_t size,
                                          const std::filesystem::path& path);

}  // namespace kalemo::fonts
