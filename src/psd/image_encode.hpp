#pragma once
// Encoders for decoded pictures: PNG (RGBA) through libpng, JPEG through TurboJPEG.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "psd/composite.hpp"

namespace kalemo::psd {

// An 8-bit RGBA PNG of the image. The error is the encoder's own text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_png(const LayerPixels& pixels);

// A baseline JPEG of the colour channels (alpha dropped), 4:2:0 below quality 90.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace kalemo::psd
