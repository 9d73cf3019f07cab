#pragma once
// Pixel buffers and the one resampler every image size goes through.

#include <cstdint>
#include <cstddef>
#include <vector>

namespace kalemo::import {

// 8-bit RGB, rows packed without padding.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// Fits (width, height) inside n × n keeping the aspect ratio; smaller images
// are enlarged. Each side is rounded to the nearest integer and at least 1.
Size fit_inside(std::uint32_t width, std::uint32_t height, std::uint32_t n);

// Area averaging: every output pixel is the mean of the source area it
// covers, edge pixels weighted by the covered fraction. Enlarging blends
// neighbouring source pixels by the same fractions.
RgbImage resample_area(const RgbImage& source, Size target);

// The working memory resample_area takes beside its source and its result
// (at most; a same-size resample is a copy and takes none).
std::uint64_t resample_work_bytes(Size source, Size target);

// EXIF orientation 2-8 turned into the upright image; other values are a copy.
RgbImage orient(RgbImage image, std::uint16_t orientation);

// Whether an orientation swaps width and height.
bool swaps_axes(std::uint16_t orientation);

}  // namespace kalemo::import
