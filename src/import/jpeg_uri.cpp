/*
 * Turns RGB pixels into JPEG bytes and those into a data URI; the bounded form resamples first,
 * then takes the same path as an image already sized.
 */
#include "import/jpeg_uri.hpp"

#include "lib/encoding.hpp"
#include "lib/try.hpp"

namespace kalemo::import {

std::expected<std::vector<unsigned char>, std::string> encode_jpeg(const RgbImage& image, int quality) {
    // Qualified because this namespace's own encode_jpeg would otherwise hide the shared one.
    return kalemo::encode_jpeg({image.pixels, image.width, image.height, PixelFormat::rgb}, quality);
}

std::expected<std::string, std::string> sized_jpeg_data_uri(const RgbImage& image, int quality) {
    KALEMO_TRY(jpeg, encode_jpeg(image, quality));
    return data_uri("image/jpeg", jpeg);
}

std::expected<std::string, std::string> jpeg_data_uri(const RgbImage& image, std::uint32_t n, int quality) {
    return sized_jpeg_data_uri(resample_area(image, fit_inside(image.width, image.height, n)), quality);
}

}  // namespace kalemo::import
