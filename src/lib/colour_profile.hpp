#pragma once
// Colour profiles: photos are drawn and printed in sRGB, so pixels whose file gives them
// another profile are converted from it once, when they are decoded, and print files say
// that their pixels are sRGB.

#include <cstdint>
#include <span>

namespace kalemo {

// The sRGB (IEC 61966-2.1) profile print files carry, as an ICC version 2 profile, which
// every colour-managed reader understands.
std::span<const std::uint8_t> srgb_profile();

// Converts 8-bit pixels, `bytes_per_pixel` 3 (RGB) or 4 (RGBA, alpha kept), from the colours
// of the ICC profile `icc` to sRGB (relative colorimetric). A profile that cannot be read,
// is not an RGB one, or is sRGB itself leaves the pixels as they are. Answers whether they
// changed.
bool convert_to_srgb(std::span<std::uint8_t> pixels, unsigned bytes_per_pixel, std::span<const std::uint8_t> icc);

}  // namespace kalemo
