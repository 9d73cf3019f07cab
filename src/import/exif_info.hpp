#pragma once
// Capture time and orientation from a photo's EXIF block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalemo::import {

struct ExifInfo {
    std::optional<std::string> captured;  // "YYYY-MM-DD HH:MM:SS", or the raw text in quotes
    std::uint16_t orientation = 1;
};

// Reads the file; no file or no readable EXIF gives (nothing, 1). Never fails.
ExifInfo read_exif_info(const std::string& path);

// From bytes already in memory: a JPEG file (its APP1 EXIF segment, wherever it
// stands among the other segments), or a raw EXIF block ("Exif\0\0" and a TIFF header).
ExifInfo exif_info_from_jpeg_or_block(std::span<const unsigned char> bytes);

// "2021:05:06 07:08:09" → "2021-05-06 07:08:09"; anything else → "\"<raw>\"".
std::string capture_text(std::string_view raw);

}  // namespace kalemo::import
