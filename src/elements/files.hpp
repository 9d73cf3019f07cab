#pragma once
// What makes a file an element, and the size an element file announces in its header.

#include <filesystem>
#include <optional>
#include <string>

namespace kalemo::elements {

// "png", "gif", "svg", "psd", "psb" or "webp" in any letter case.
bool is_element_file(const std::filesystem::path& path);

// Width over height from the first 26 bytes of a PSD or PSB document (height at offset 14,
// width at 18, big-endian); nothing for a shorter file or a height of 0.
std::optional<double> psd_header_ratio(const std::filesystem::path& path);

struct HeaderCheck {
    // The first bytes carry the signature of the format the extension names.
    bool is_image = false;
    // Width over height when the header gives both and the height is not 0.
    std::optional<double> ratio;
};

// Reads only the first bytes of a PNG, GIF, WebP, SVG, PSD or PSB file, the format taken
// from the extension alone. An SVG counts as an image when its text starts with "<" (no
// SVG decoder reads its size, so it never has a ratio).
HeaderCheck check_element_header(const std::filesystem::path& path);

}  // namespace kalemo::elements
