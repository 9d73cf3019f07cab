#include "psd/extract.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "lib/os_error.hpp"
#include "lib/record_codec.hpp"
#include "psd/cache_key.hpp"
#include "psd/layer_tree.hpp"
#include "psd/mapped_file.hpp"
#include "psd/pixels.hpp"
#include "lib/try.hpp"

namespace kalemo::psd {

namespace fs = std::filesystem;

double working_scale(std::uint32_t width, std::uint32_t height) {
    return std::min(WORKING_SIDE / double(std::max(width, height)), 1.0);
}

namespace {

// Two calls for one key would write the same files; the second waits and
// then finds the first one's result in the cache.
std::shared_ptr<std::mutex> key_lock(const std::string& key) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
    auto& slot = locks[key];
    auto mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

std::optional<OutPsd> cached(const fs::path& description) {
    auto text = read_file_text(description, read_limit::record);
    if (!text) return std::nullopt;
    auto record = parse_record<OutPsd>(*text);
    if (!record) return std::nullopt;
    for (const OutLayer& layer : record->layers) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(layer.png), ec)) return std::nullopt;
    }
    return std::move(*record);
}

OutLayer out_layer(const PsdDoc& doc, const FlatLayer& entry, const LayerPixels& pixels, std::size_t position,
                   double scale, const fs::path& png) {
    const PsdLayer& record = doc.layers[entry.layer_index];
    const double W = doc.width, H = doc.height;
    OutLayer out;
    out.name = record.name.empty() ? fmt::format("Layer {}", position + 1) : record.name;
    out.groups = entry.groups;
    out.x = pixels.x / (W * scale);
    out.y = pixels.y / (H * scale);
    out.w = double(pixels.w) / (W * scale);
    out.h = double(pixels.h) / (H * scale);
    out.ratioWH = double(pixels.w) / double(pixels.h);
    out.opacity = std::round(double(entry.opacity) * 1000.0) / 1000.0;
    if (auto name = blend_name(entry.blend); !name.empty()) out.blend = std::string(name);
    out.png = png.string();
    out.isText = record.text.has_value();
    return out;
}

std::expected<OutPsd, std::string> extract(const std::string& path, const fs::path& folder,
                                           const fs::path& description) {
    auto file = MappedFile::open(path);
    if (!file) return std::unexpected(fmt::format("Không đọc được PSD: {}", file.error()));
    KALEMO_TRY(doc, parse_psd(file->bytes()));
    const double scale = working_scale(doc.width, doc.height);
    const std::vector<FlatLayer> entries = draw_list(doc);

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("Không tạo được thư mục tách layer: {}", os_error_text(ec)));

    LayerDecoder decoder{&doc, scale, std::nullopt};
    OutPsd result;
    result.w = doc.width;
    result.h = doc.height;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool keep = i + 1 < entries.size() && doc.layers[entries[i + 1].layer_index].clipped;
        KALEMO_TRY(pixels, decode_layer_pixels(decoder, entries[i].layer_index, keep));
        if (!pixels) continue;
        const fs::path png = folder / fmt::format("{:03}.png", i);
        auto encoded = encode_png({pixels->rgba, pixels->w, pixels->h, PixelFormat::rgba});
        if (!encoded) return std::unexpected(fmt::format("Ghi PNG lỗi: {}", encoded.error()));
        if (auto written = atomic_write(png, *encoded); !written)
            return std::unexpected(fmt::format("Ghi PNG lỗi: {}", written.error()));
        result.layers.push_back(out_layer(doc, entries[i], *pixels, i, scale, png));
    }
    if (result.layers.empty()) return std::unexpected(std::string("PSD không có layer nào đang hiện có điểm ảnh"));
    // A description that cannot be written only costs a fresh extraction next time.
    (void)atomic_write(description, to_json(result));
    return result;
}

}  // namespace

std::expected<OutPsd, std::string> extract_psd_layers(const std::string& path, const std::string& out_dir) {
    const std::string key = psd_cache_key(path);
    const fs::path folder = fs::path(out_dir) / key;
    const fs::path description = folder / "layers.json";
    auto lock = key_lock(folder.string());
    std::lock_guard guard(*lock);
    if (auto reused = cached(description)) return std::move(*reused);
    return extract(path, folder, description);
}

}  // namespace kalemo::psd
