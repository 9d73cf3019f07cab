#include "import/images.hpp"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "import/decode.hpp"
#include "lib/encoding.hpp"
#include "lib/try.hpp"

namespace kalemo::import {

namespace {

struct CachedImage {
    std::uint64_t mtime_ms = 0;
    ExportJpeg jpeg;  // shared, so a hit copies no bytes under the lock
};

struct ExportCache {
    std::mutex mutex;
    std::map<std::pair<std::string, std::uint32_t>, CachedImage> entries;
    std::uint64_t bytes = 0;
};

ExportCache& export_cache() {
    static ExportCache cache;
    return cache;
}

std::expected<std::vector<unsigned char>, std::string> render_jpeg(const std::string& path, std::uint32_t n,
                                                                   int quality) {
    KALEMO_TRY(photo, decode_photo(path, n));
    return fitted_jpeg(photo, n, quality);
}

std::expected<std::string, std::string> render(const std::string& path, std::uint32_t n, int quality) {
    KALEMO_TRY(jpeg, render_jpeg(path, n, quality));
    return data_uri("image/jpeg", jpeg);
}

}  // namespace

std::uint64_t file_mtime_ms_or_zero(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::expected<std::string, std::string> get_display_image(const std::string& path) {
    return render(path, display_size, display_quality);
}

std::uint32_t export_size_for(std::optional<std::uint32_t> max_px) {
    if (!max_px) return export_default_size;
    return std::clamp<std::uint32_t>(*max_px, 512, 12000);
}

std::expected<ExportJpeg, std::string> export_image_jpeg(const std::string& path, std::optional<std::uint32_t> max_px) {
    const std::uint32_t n = export_size_for(max_px);
    const std::uint64_t mtime = file_mtime_ms_or_zero(path);
    auto& cache = export_cache();
    auto key = std::make_pair(path, n);
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.entries.find(key);
        if (it != cache.entries.end() && it->second.mtime_ms == mtime) return it->second.jpeg;
    }
    KALEMO_TRY(jpeg, render_jpeg(path, n, export_quality));
    auto shared = std::make_shared<const std::vector<unsigned char>>(std::move(jpeg));
    {
        std::lock_guard lock(cache.mutex);
        if (cache.bytes + shared->size() > export_cache_bound) {
            cache.entries.clear();
            cache.bytes = 0;
        }
        auto [it, inserted] = cache.entries.try_emplace(std::move(key));
        if (!inserted) cache.bytes -= it->second.jpeg->size();
        it->second = {mtime, shared};
        cache.bytes += shared->size();
    }
    return shared;
}

std::expected<std::string, std::string> get_export_image(const std::string& path, std::optional<std::uint32_t> max_px) {
    KALEMO_TRY(jpeg, export_image_jpeg(path, max_px));
    return data_uri("image/jpeg", *jpeg);
}

std::uint64_t clear_export_cache() {
    auto& cache = export_cache();
    std::map<std::pair<std::string, std::uint32_t>, CachedImage> dropped;
    std::uint64_t freed = 0;
    {
        std::lock_guard lock(cache.mutex);
        dropped.swap(cache.entries);
        freed = cache.bytes;
        cache.bytes = 0;
    }
    return freed;  // `dropped` frees the bytes outside the lock
}

std::uint64_t release_export_images(std::span<const std::string> paths) {
    const std::set<std::string, std::less<>> gone(paths.begin(), paths.end());
    auto& cache = export_cache();
    std::vector<ExportJpeg> dropped;
    std::uint64_t freed = 0;
    {
        std::lock_guard lock(cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end();) {
            if (!gone.contains(it->first.first)) {
                ++it;
                continue;
            }
            freed += it->second.jpeg->size();
            dropped.push_back(std::move(it->second.jpeg));
            it = cache.entries.erase(it);
        }
        cache.bytes -= freed;
    }
    dropped.clear();  // the bytes are freed outside the lock
    // Photos are decoded and encoded on many pool threads, each with its own malloc arena; the
    // freed bytes would otherwise stay with the process, spread after spread.
    if (freed > 0) ::malloc_trim(0);
    return freed;
}

std::uint64_t export_cache_bytes() {
    auto& cache = export_cache();
    std::lock_guard lock(cache.mutex);
    return cache.bytes;
}

std::size_t export_cache_entries() {
    auto& cache = export_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

}  // namespace kalemo::import
