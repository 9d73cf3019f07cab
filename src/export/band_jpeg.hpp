#pragma once
// A large picture encoded as one baseline JPEG on several cores: it is cut into bands of whole
// rows of blocks, each band encoded on a thread of its own, and the bands' coded data joined
// in one scan with restart markers between them. A restart resets the decoder exactly as a
// fresh image does, so the file decodes to the same pixels as one encode of the whole.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "lib/image_encode.hpp"

namespace kalemo::exporting {

// As `encode_jpeg` with full chroma of the picture made of `pieces` one under the other (all
// as wide, of the same format), on up to `threads` threads (0: one a core). Pieces that end
// on a row of blocks (a multiple of 8 rows, the last apart) are read where they lie; others are first
// copied into one picture.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg_in_bands(
    std::span<const PixelRows> pieces, int quality, std::uint16_t dpi, unsigned threads = 0);

}  // namespace kalemo::exporting
