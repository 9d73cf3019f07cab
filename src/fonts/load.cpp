#include "fonts/load.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fonts/font_info.hpp"
#include "lib/encoding.hpp"
#include "lib/file_signatures.hpp"
#include "lib/files.hpp"
#include "lib/names.hpp"

namespace kalemo::fonts {

namespace {

namespace fs = std::filesystem;

// The lower-cased extension without its dot; "" when there is none or it is not UTF-8.
std::string lower_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (ext.empty() || !is_valid_utf8(ext)) return {};
    ext.erase(0, 1);
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string_view font_mime(std::string_view ext) {
    if (ext == "otf") return "font/otf";
    if (ext == "woff") return "font/woff";
    if (ext == "woff2") return "font/woff2";
    return "font/ttf";
}

}  // namespace

std::expected<std::vector<LoadedFont>, std::string> load_fonts(const std::vector<std::string>& paths) {
    std::vector<LoadedFont> out;
    out.reserve(paths.size());
    for (const auto& text : paths) {
        const fs::path path(text);
        const std::string ext = lower_extension(path);
        auto bytes = read_file_bytes(path, read_limit::font);
        if (!bytes) return std::unexpected(fmt::format("{}: {}", text, bytes.error()));
        if (!is_font_content(*bytes)) return std::unexpected(fmt::format("{}: {}", text, not_a_font));

        LoadedFont font;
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
