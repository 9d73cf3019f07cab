/*
 * Turns a PSD path into the path of a PNG on disk, drawing the picture only when no file of that
 * name is there yet. The cache key names the target first, so a hit returns before the document is
 * opened. A miss opens, parses, renders, encodes and writes in turn, and the first step that fails
 * ends the call with nullopt.
 */
#include "psd/thumbnail.hpp"

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "lib/paths.hpp"
#include "psd/cache_key.hpp"
#include "psd/doc_file.hpp"

namespace kalemo::psd {

namespace fs = std::filesystem;

std::optional<fs::path> psd_thumbs_dir() {
    if (auto data = local_data_dir()) return *data / "psd-thumbs";
    if (auto temp = private_temp_dir()) return *temp / "kalemo-psd-thumbs";
    return std::nullopt;
}

std::optional<std::string> psd_element_thumbnail(const std::string& psd_path, const fs::path& thumbs_dir) {
    try {
        const fs::path target = thumbs_dir / (psd_cache_key(psd_path) + ".png");
        // With an error_code a failed lookup counts as a miss instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(target, ec)) return target.string();
        auto file = DocFile::open(psd_path);
        if (!file) return std::nullopt;
        auto doc = parse_psd_file(std::move(*file));
        if (!doc) return std::nullopt;
        auto image = render_psd(*doc, ELEMENT_THUMB_SIDE);
        if (!image) return std::nullopt;
        auto png = encode_png({image->rgba, image->w, image->h, PixelFormat::rgba});
        if (!png) return std::nullopt;
        // Reached only with a finished PNG; a folder that already exists is no error.
        fs::create_directories(thumbs_dir, ec);
        if (ec) return std::nullopt;
        // A cache: a thumbnail lost to a power cut is drawn again.
        if (!atomic_write(target, *png, Replace::existing, ".tmp", Durability::rebuildable)) return std::nullopt;
        return target.string();
    } catch (...) {
        // Out of memory or a file-system exception: listed without a thumbnail.
        return std::nullopt;
    }
}

}  // namespace kalemo::psd
