#pragma once
// Photos made by the tests themselves: JPEGs with chosen EXIF tags, and the
// other formats through libvips.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/resample.hpp"

namespace kalemo::import::testing {

struct Rgb {
    std::uint8_t r, g, b;
};

// Four solid quadrants: top-left, top-right, bottom-left, bottom-right.
RgbImage quadrants(std::uint32_t w, std::uint32_t h, Rgb tl, Rgb tr, Rgb bl, Rgb br);
RgbImage solid(std::uint32_t w, std::uint32_t h, Rgb colour);

struct ExifTags {
    std::optional<std::uint16_t> orientation;
    std::optional<std::string> date_time_original;
    std::optional<std::string> date_time;
};

// A JPEG with an APP1 EXIF segment holding exactly the tags given.
std::vector<unsigned char> jpeg_with_exif(const RgbImage& image, const ExifTags& tags = {}, int quality = 90);

// The JPEG with one more marker segment right after its SOI, so before every
// segment it had (its EXIF included).
std::vector<unsigned char> with_leading_segment(std::vector<unsigned char> jpeg, std::uint8_t marker,
                                                const std::string& payload);

// Encodes through libvips by the suffix (".png", ".tif", ".webp", ".gif", ".heic"); empty on failure.
std::vector<unsigned char> vips_encode(const RgbImage& image, const std::string& suffix, bool cmyk = false);

// A CMYK JPEG made through the CMYK profile built into libvips, with that
// profile embedded or with no profile at all; empty on failure.
std::vector<unsigned char> cmyk_jpeg(const RgbImage& image, bool embed_profile);

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// A fresh, empty folder for one test.
std::filesystem::path fresh_dir(const std::string& name);

// Width and height of a JPEG data URI.
std::pair<int, int> data_uri_jpeg_size(const std::string& uri);

}  // namespace kalemo::import::testing
