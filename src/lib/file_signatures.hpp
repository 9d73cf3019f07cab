#pragma once
// What a file is by its content, for readers that hand files to the page: a picture by its
// signature, a font by its sfnt or web-font tag, a document by parsing as a JSON object. A
// reader that serves pictures then never hands out a password file under an image's name.

#include <span>
#include <string_view>

namespace kalemo {

// The causes a reader puts after its own prefix when the content is not of its kind.
inline constexpr std::string_view not_an_image = "không phải file ảnh";
inline constexpr std::string_view not_a_font = "không phải file font";
inline constexpr std::string_view not_a_json_document = "không phải file JSON";

// JPEG, PNG, GIF, WebP, BMP, TIFF, PSD/PSB by their signatures, or SVG: markup after an
// optional byte-order mark and blanks, with an "<svg" element near its start.
bool is_image_content(std::span<const unsigned char> bytes);

// A TrueType or OpenType font, a collection of them, or a WOFF or WOFF2 web font.
bool is_font_content(std::span<const unsigned char> bytes);

// The whole text is one JSON object (parsed without building it).
bool is_json_object_text(std::string_view text);

}  // namespace kalemo
