#pragma once
// Decoding a photo file upright. JPEGs go through TurboJPEG with DCT scaling
// (the decode is most of an import's cost); PNG, TIFF, WebP, GIF and CMYK
// JPEGs through libvips. The format is the one the extension names; content
// of another format is refused, HEIC/HEIF always.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "import/exif_info.hpp"
#include "lib/memory_budget.hpp"
#include "import/resample.hpp"

namespace kalemo::import {

inline constexpr std::string_view heic_refused = "Định dạng HEIC/HEIF chưa hỗ trợ (dùng JPG/PNG).";
inline constexpr std::uint64_t decode_limit_bytes = 512ull << 20;

// The budget every photo decode of the process draws from.
MemoryBudget& decode_budget();

struct DecodedPhoto {
    Size upright;    // the full photo's size after EXIF orientation
    RgbImage image;  // upright pixels; with a fit, possibly reduced but still covering it
    ExifInfo exif;
    MemoryBudget::Lease lease;  // the decode budget its buffers hold
};

// Decodes the photo upright. With `fit` > 0 the decoder may reduce the image
// on the way (JPEG DCT scaling) as long as the result still covers a fit
// inside fit × fit, so the caller's area averaging has the pixels it needs.
// The decode holds room in `budget` for what it and the fit take at their
// peak (file bytes, pixels, the copy turning them upright, the resample and
// the JPEG), taken before the file is read whole.
std::expected<DecodedPhoto, std::string> decode_photo(const std::string& path, std::uint32_t fit = 0,
                                                      MemoryBudget& budget = decode_budget());

// The decoded photo fitted inside n × n (sized by its full upright size), as a JPEG.
std::expected<std::vector<unsigned char>, std::string> fitted_jpeg(DecodedPhoto& photo, std::uint32_t n, int quality);
// The same as a JPEG data URI.
std::expected<std::string, std::string> fitted_data_uri(DecodedPhoto& photo, std::uint32_t n, int quality);

// The photo upright at its full size.
std::expected<RgbImage, std::string> load_oriented_image(const std::string& path);

// Sets libvips up once per process (untrusted loaders blocked, no operation cache).
void ensure_image_library();

}  // namespace kalemo::import
