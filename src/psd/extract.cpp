#include "psd/extract.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "lib/os_error.hpp"
#include "lib/record_codec.hpp"
#include "psd/cache_key.hpp"
#include "psd/layer_tree.hpp"
#include "psd/doc_file.hpp"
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

// About what decoding a layer holds: its box at `scale`, cut to the document.
std::uint64_t decoded_bytes(const PsdDoc& doc, const PsdLayer& layer, double scale) {
    const double x0 = std::max(std::floor(layer.left * scale), 0.0), y0 = std::max(std::floor(layer.top * scale), 0.0);
    const double x1 = std::min(std::ceil(layer.right * scale), std::ceil(doc.width * scale));
    const double y1 = std::min(std::ceil(layer.bottom * scale), std::ceil(doc.height * scale));
    return x1 > x0 && y1 > y0 ? std::uint64_t((x1 - x0) * (y1 - y0)) * 4 : 0;
}

using Decoded = std::expected<std::optional<LayerPixels>, std::string>;

// One layer's share of the work: its pixels once decoded and clipped, then its entry in
// the description or the failure of its step.
struct LayerJob {
    Decoded pixels{std::optional<LayerPixels>{}};
    std::optional<std::expected<OutLayer, std::string>> written;
};

std::expected<void, std::string> write_png(const LayerPixels& pixels, const fs::path& png, const PngOptions& options) {
    auto encoded = encode_png({pixels.rgba, pixels.w, pixels.h, PixelFormat::rgba}, options);
    if (!encoded) return std::unexpected(fmt::format("Ghi PNG lỗi: {}", encoded.error()));
    if (auto written = atomic_write(png, *encoded); !written)
        return std::unexpected(fmt::format("Ghi PNG lỗi: {}", written.error()));
    return {};
}

std::expected<OutPsd, std::string> extract(const std::string& path, const fs::path& folder, const fs::path& description,
                                           const PngOptions& png_options) {
    auto file = DocFile::open(path);
    if (!file) return std::unexpected(fmt::format("Không đọc được PSD: {}", file.error()));
    KALEMO_TRY(doc, parse_psd_file(std::move(*file)));
    const double scale = working_scale(doc.width, doc.height);
    const std::vector<FlatLayer> entries = draw_list(doc);

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("Không tạo được thư mục tách layer: {}", os_error_text(ec)));

    // Layers are decoded in batches of about one working canvas on every core and clipped
    // in draw order; each layer's PNG is then encoded as a task of its own while the next
    // batches decode, so a large layer's encode (most of the time) does not hold the rest
    // back. The pixels waiting for their encode stay within two canvases: past that, the
    // next batch waits until every encode is done.
    const std::uint64_t batch_budget = std::max<std::uint64_t>(
        std::uint64_t(std::ceil(doc.width * scale)) * std::uint64_t(std::ceil(doc.height * scale)) * 4, 1);
    const std::size_t max_batch = 2 * std::max<std::size_t>(1, std::thread::hardware_concurrency());
    auto next_batch_end = [&](std::size_t first) {
        std::size_t last = first;
        std::uint64_t bytes = 0;
        while (last < entries.size() && last - first < max_batch) {
            const std::uint64_t b = decoded_bytes(doc, doc.layers[entries[last].layer_index], scale);
            if (last > first && bytes + b > batch_budget) break;
            bytes += b;
            ++last;
        }
        return last;
    };
    std::vector<LayerJob> jobs(entries.size());
    LayerDecoder decoder{&doc, scale, std::nullopt};
    // Decodes [first, last) at once, then clips in draw order; the first failure stops the
    // clipping, as the layers after it are not reached.
    auto decode_batch = [&](std::size_t first, std::size_t last) {
        tbb::parallel_for(first, last, [&](std::size_t i) {
            jobs[i].pixels = decode_layer_alone(doc, entries[i].layer_index, scale);
        });
        for (std::size_t i = first; i < last; ++i) {
            if (!jobs[i].pixels) return false;
            const bool keep = i + 1 < entries.size() && doc.layers[entries[i + 1].layer_index].clipped;
            jobs[i].pixels = finish_layer_pixels(decoder, entries[i].layer_index, keep, std::move(*jobs[i].pixels));
        }
        return true;
    };
    tbb::task_group encoders;
    std::atomic<std::uint64_t> waiting_bytes{0};
    auto encode = [&](std::size_t i) {
        auto& pixels = *jobs[i].pixels;
        const std::uint64_t bytes = pixels->rgba.size();
        const fs::path png = folder / fmt::format("{:03}.png", i);
        if (auto written = write_png(*pixels, png, png_options); !written)
            jobs[i].written = std::unexpected(written.error());
        else
            jobs[i].written = out_layer(doc, entries[i], *pixels, i, scale, png);
        pixels.reset();
        waiting_bytes -= bytes;
    };
    for (std::size_t first = 0; first < entries.size();) {
        const std::size_t last = next_batch_end(first);
        if (waiting_bytes.load() > 2 * batch_budget) encoders.wait();
        const bool decoded = decode_batch(first, last);
        for (std::size_t i = first; i < last && jobs[i].pixels; ++i) {
            if (!*jobs[i].pixels) continue;
            waiting_bytes += (*jobs[i].pixels)->rgba.size();
            encoders.run([&encode, i] { encode(i); });
        }
        if (!decoded) break;
        first = last;
    }
    encoders.wait();

    // The first failure in draw order, as a layer-by-layer run would have met it.
    OutPsd result;
    result.w = doc.width;
    result.h = doc.height;
    for (LayerJob& job : jobs) {
        if (!job.pixels) return std::unexpected(job.pixels.error());
        if (!job.written) continue;
        if (!*job.written) return std::unexpected(job.written->error());
        result.layers.push_back(std::move(**job.written));
    }
    if (result.layers.empty()) return std::unexpected(std::string("PSD không có layer nào đang hiện có điểm ảnh"));
    // A description that cannot be written only costs a fresh extraction next time.
    (void)atomic_write(description, to_json(result));
    return result;
}

}  // namespace

std::expected<OutPsd, std::string> extract_psd_layers(const std::string& path, const std::string& out_dir,
                                                      const PngOptions& png_options) {
    const std::string key = psd_cache_key(path);
    const fs::path folder = fs::path(out_dir) / key;
    const fs::path description = folder / "layers.json";
    auto lock = key_lock(folder.string());
    std::lock_guard guard(*lock);
    if (auto reused = cached(description)) return std::move(*reused);
    return extract(path, folder, description, png_options);
}

}  // namespace kalemo::psd
