#pragma once
// Walking the marker segments of a JPEG's header, up to its first scan.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kalemo::import {

struct JpegSegment {
    std::uint8_t marker = 0;                 // the byte after 0xFF (0xE1 for APP1, 0xC0 for SOF0, …)
    std::span<const unsigned char> payload;  // the bytes after the length field, cut at the end of the data
};

// Calls `visit` for each segment before the first scan, in file order, until
// it returns false. Stray bytes between segments are stepped over, as
// decoders do. Not a JPEG (no SOI): nothing is visited.
void walk_jpeg_segments(std::span<const unsigned char> jpeg, const std::function<bool(const JpegSegment&)>& visit);

// The payload of the first APP1 segment that holds EXIF ("Exif\0\0" and a
// TIFF structure), wherever it stands among the other segments.
std::optional<std::span<const unsigned char>> find_exif_segment(std::span<const unsigned char> jpeg);

// The ICC profile the JPEG carries in its APP2 "ICC_PROFILE" segments, joined in the order
// their numbers give; empty when it carries none or its pieces do not make one profile
// (a number missing, repeated, or outside their count).
std::vector<unsigned char> jpeg_icc_profile(std::span<const unsigned char> jpeg);

}  // namespace kalemo::import
