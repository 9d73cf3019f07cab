#pragma once
// The one place pictures are encoded for files and the page: JPEG through TurboJPEG,
// PNG through libpng.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalemo {

enum class PixelFormat {
    rgb,   // 3 bytes a pixel
    rgba,  // 4 bytes a pixel, straight alpha
};

// 8-bit rows, top row first, `stride` bytes from the start of one row to the next (0: packed
// rows), so a column range of a wider picture is encoded without a copy.
struct PixelRows {
    std::span<const std::uint8_t> bytes;
    std::uint64_t width = 0, height = 0;
    PixelFormat format = PixelFormat::rgb;
    std::uint64_t stride = 0;
};

// How finely a JPEG keeps colour: at half resolution both ways (4:2:0, for the screen), or at
// every pixel (4:4:4, for print, where colour edges of text and photos must stay sharp).
enum class Chroma { half, full };

// A baseline JPEG of the colour channels (alpha dropped) at the given quality (1-100).
// With `dpi` its JFIF header gives that density in dots per inch (else it says no unit, 1:1),
// so print tools open it at its print size.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const PixelRows& image, int quality,
                                                                                std::uint16_t dpi = 0,
                                                                                Chroma chroma = Chroma::half);

// What tags a JPEG as sRGB: the sRGB ICC profile (APP2 "ICC_PROFILE") and EXIF's colour space
// tag, segments to place behind its JFIF header, so colour-managed readers take its pixels as
// sRGB.
std::span<const std::uint8_t> srgb_tag_segments();

// Where a JPEG's JFIF header segment ends; nothing when it does not open with one.
std::optional<std::size_t> jfif_header_end(std::span<const std::uint8_t> jpeg);

// The density a JPEG's JFIF header gives, in dots per inch; nothing without a JFIF header or
// when its unit is not inches.
std::optional<std::uint16_t> jfif_dpi(std::span<const std::uint8_t> jpeg);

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
