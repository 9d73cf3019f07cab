#pragma once
// Images handed to the page: JPEG data URIs of a bounded size.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "import/resample.hpp"
#include "lib/image_encode.hpp"

namespace kalemo::import {

// The shared encoder's baseline JPEG of an RGB image, at the given quality (1-100).
std::expected<std::vector<unsigned char>, std::string> encode_jpeg(const RgbImage& image, int quality);

// "data:image/jpeg;base64,…" of the image fitted inside n × n (enlarged when smaller).
std::expected<std::string, std::string> jpeg_data_uri(const RgbImage& image, std::uint32_t n, int quality);

// The data URI of an image already at its final size.
std::expected<std::string, std::string> sized_jpeg_data_uri(const RgbImage& image, int quality);

}  // namespace kalemo::import
