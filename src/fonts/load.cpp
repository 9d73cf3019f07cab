/*
 * Turns a list of font paths into data URIs with their names, in the order given. Each path passes
 * the folder check, the read and the content check before any parsing, and the first failure ends
 * the call without the fonts loaded so far. A font that passes these but cannot be described is
 * still answered, under its file's stem.
 */
#include "fonts/load.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "fonts/font_info.hpp"
#include "lib/encoding.hpp"
#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/names.hpp"
#include "lib/served_roots.hpp"

namespace kalemo::fonts {

namespace {

namespace fs = std::filesystem;

// Expects the extension in lower case. What is not listed, "ttc" and no extension included, is
// answered as font/ttf.
std::string_view font_mime(std::string_view ext) {
    if (ext == "otf") return "font/otf";
    if (ext == "woff") return "font/woff";
    if (ext == "woff2") return "font/woff2";
    return "font/ttf";
}

}  // namespace

std::expected<std::vector<LoadedFont>, std::string> load_fonts(const std::vector<std::string>& paths,
                                                               const LoadBounds& bounds) {
    if (paths.size() > bounds.fonts)
        return std::unexpected(
            fmt::format("Quá nhiều phông trong một lần tải: {}, tối đa {}", paths.size(), bounds.fonts));
    std::vector<LoadedFont> out;
    out.reserve(paths.size());
    std::uint64_t loaded_bytes = 0;
    for (const auto& text : paths) {
        const fs::path path(text);
        // Only files of the folders a scan listed: the page never names another font.
        if (auto served = require_served_path(path); !served) return std::unexpected(std::move(served.error()));
        const std::string ext = lower_extension(text);
        auto bytes = read_file_bytes(path, read_limit::font);
        if (!bytes) return std::unexpected(fmt::format("{}: {}", text, bytes.error()));
        if (!is_font_content(*bytes)) return std::unexpected(fmt::format("{}: {}", text, not_a_font));
        loaded_bytes += bytes->size();
        // Summed after the read, so at most one file beyond the bound is read, under the limit
        // read_limit::font sets. A sum equal to the bound passes.
        if (loaded_bytes > bounds.bytes)
            return std::unexpected(
                fmt::format("{}: các phông của một lần tải {}", text, over_read_limit_text(bounds.bytes)));

        LoadedFont font;
        // Set first, so that the stem remains as both names when the parse below is passed over or
        // gives nothing.
        font.family = font.postscript = file_stem_text(path);
        // Collections and web fonts go to the page as they are: only single sfnt files are parsed here.
        if (ext == "ttf" || ext == "otf") {
            if (auto info = font_data_info(bytes->data(), bytes->size(), path)) {
                font.family = std::move(info->family);
                font.postscript = std::move(info->postscript);
                font.hasVietnamese = info->hasVietnamese;
            }
        }
        font.dataUri = data_uri(font_mime(ext), *bytes);
        font.file = path.has_filename() ? path.filename().string() : std::string();
        out.push_back(std::move(font));
    }
    return out;
}

}  // namespace kalemo::fonts
