#pragma once
// File extensions, in one letter case, and which extensions each reader takes as images.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kalemo {

// ASCII letters lower-cased; every other byte (UTF-8 included) kept as it is.
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal in any ASCII letter case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` ends with `lower_suffix` (given in lower case) in any ASCII letter case.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower_suffix);

// The lower-cased extension of a path's last component, without the dot: "" when
// there is none, also for a name whose only dot leads (".bashrc").
std::string lower_extension(std::string_view path);

// What an image editor opens: photos and the layered documents the designer keeps.
inline constexpr std::array<std::string_view, 14> editor_image_extensions{
    "jpg", "jpeg", "jpe", "png", "tif", "tiff", "webp", "gif", "bmp", "heic", "heif", "avif", "psd", "psb"};

// What a folder import picks up; HEIC and HEIF are taken so that they are refused by name.
inline constexpr std::array<std::string_view, 7> import_image_extensions{"jpg",  "jpeg", "png", "tif",
                                                                         "tiff", "heic", "heif"};

// Whether the path's lower-cased extension is one of `extensions`.
bool has_extension_in(std::string_view path, std::span<const std::string_view> extensions);

}  // namespace kalemo
