#pragma once
// The one place pictures are encoded for files and the page: JPEG through TurboJPEG,
// PNG through libpng.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kalemo {

enum class PixelFormat {
    rgb,   // 3 bytes a pixel
    rgba,  // 4 bytes a pixel, straight alpha
};

// Tightly packed 8-bit rows, top row first.
struct PixelRows {
    std::span<const std::uint8_t> bytes;
    std::uint64_t width = 0, height = 0;
    PixelFormat format = PixelFormat::rgb;
};

// A baseline JPEG, 4:2:0, of the colour channels (alpha dropped) at the given quality (1-100).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelRows& image, int quality);

// The row filter a PNG is written with: libpng's choice per row among all five, or one for
// every row.
enum class PngFilter { adaptive, none, sub, up, paeth };

struct PngOptions {
    int level = 6;  // zlib's compression level, 0 to 9
    PngFilter filter = PngFilter::adaptive;
};

// An 8-bit PNG, RGB or RGBA as the rows are. The error is the encoder's own text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PixelRows& image,
                                                                               const PngOptions& options = {});

}  // namespace kalemo
