#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "shell/mime.hpp"

namespace kalemo::shell {

std::shared_ptr<const std::vector<unsigned char>> load_asset(const AssetTable& table, std::string_view path) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const std::vector<unsigned char>>> cache;
    std::lock_guard lock(mutex);
    // Keyed by table too, so two tables never share an entry.
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(table.assets)) + std::string(path);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& a = table.assets[i];
        if (path != a.path) continue;
        auto bytes = std::make_shared<std::vector<unsigned char>>(a.size);
        std::size_t out_size = a.size;
        if (BrotliDecoderDecompress(a.compressed_size, a.data, &out_size, bytes->data()) !=
                BROTLI_DECODER_RESULT_SUCCESS ||
            out_size != a.size)
            return nullptr;
        cache.emplace(std::move(key), bytes);
        return bytes;
    }
    return nullptr;
}

std::string asset_path_for(std::string_view request_path) {
    if (request_path.empty() || request_path == "/") return "/index.html";
    std::string path(request_path);
    if (path.front() != '/') path.insert(path.begin(), '/');
    if (extension_of(path).empty()) return "/index.html";
    return path;
}

}  // namespace kalemo::shell
