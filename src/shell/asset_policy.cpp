#include "shell/asset_policy.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "shell/mime.hpp"

namespace kalemo::shell {

namespace {

bool is_allowed_extension(std::string_view ext) {
    static constexpr std::array<std::string_view, 16> allowed{"jpg", "jpeg", "png", "gif",  "webp",
                                                              "svg", "bmp",  "tif", "tiff",           // images
                                                              "ttf", "otf",  "ttc", "woff", "woff2",  // fonts
                                                              "psd", "psb"};
    for (auto a : allowed)
        if (a == ext) return true;
    return false;
}

}  // namespace

AssetDecision decide_asset(std::string_view method, std::string_view url_path) {
    AssetDecision d;
    if (method != "GET") return d;
    std::string encoded(url_path);
    // Refuse encoded NULs and slashes inside a segment: a path is one string of segments.
    char* raw = g_uri_unescape_string(encoded.c_str(), "/");
    if (!raw) return d;
    std::string decoded(raw);
    g_free(raw);
    if (decoded.empty() || decoded.front() != '/') return d;
    char* canonical = g_canonicalize_filename(decoded.c_str(), "/");
    std::string path(canonical);
    g_free(canonical);

    auto ext = extension_of(path);
    if (!is_allowed_extension(ext)) return d;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        d.status = errno == ENOENT || errno == ENOTDIR ? 404 : 403;
        return d;
    }
    if (!S_ISREG(st.st_mode)) return d;
    d.status = 200;
    d.path = std::move(path);
    d.mime = std::string(mime_for_extension(ext));
    d.size = static_cast<std::uint64_t>(st.st_size);
    return d;
}

}  // namespace kalemo::shell
