/*
 * Maps a file extension to the Content-Type text it is served with, by a linear search through a
 * fixed table that falls back to a generic binary type.
 */
#include "shell/mime.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kalemo::shell {

std::string_view mime_for_extension(std::string_view extension) {
    // The 24 must match the number of rows: a larger size would leave empty pairs at the end, and
    // an extension of "" would then match one and get an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> types{{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"txt", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"ttc", "font/collection"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"psd", "image/vnd.adobe.photoshop"},
        {"psb", "image/vnd.adobe.photoshop"},
    }};
    // The comparison is exact, so "PNG" or ".png" falls through to the fallback.
    for (const auto& [ext, mime] : types)
        if (ext == extension) return mime;
    return "application/octet-stream";
}

}  // namespace kalemo::shell
