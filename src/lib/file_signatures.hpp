#pragma once
// What a file is by its content, for readers that hand files to the page: a picture by its
// signature, a font by its sfnt or web-font tag, a document by parsing as a JSON object. A
// reader that serves pictures then never hands out a password file under an image's name.

#include <cstddef>
#include <span>
#include <string_view>

namespace kalemo {

// The causes a reader puts after its own prefix when the content is not of its kind.
inline constexpr std::string_view not_an_image = "không phải file ảnh";
inline constexpr std::string_view not_a_font = "không phải file font";
inline constexpr std::string_view not_a_json_document = "không phải file JSON";
inline constexpr std::string_view not_utf8_text = "nội dung không phải văn bản UTF-8 hợp lệ";

// How many leading bytes the checks below need to judge a file.
inline constexpr std::size_t picture_head_bytes = 64 * 1024 + 8;

// JPEG, PNG, GIF, WebP, BMP, TIFF, PSD/PSB by their signatures and the header fields after
// them, or SVG: markup whose root element (after an XML declaration, comments and a document
// type) is "<svg".
bool is_image_content(std::span<const unsigned char> bytes);

// A TrueType or OpenType font, a collection of them, or a WOFF or WOFF2 web font: the tag
// and a table directory of a plausible size.
bool is_font_content(std::span<const unsigned char> bytes);

// A PSD or PSB document's header.
bool is_psd_content(std::span<const unsigned char> bytes);

// The whole text is one JSON object (parsed without building it).
bool is_json_object_text(std::string_view text);

}  // namespace kalemo
