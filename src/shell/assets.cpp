#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <utility>

#include "lib/own_thread.hpp"
#include "shell/mime.hpp"

namespace kalemo::shell {

namespace {

using Bytes = std::shared_ptr<const std::vector<unsigned char>>;

// One file's bytes, decompressed by whoever asks first; others asking meanwhile wait for
// that one, and asking for another file never waits for it.
struct Unpacked {
    std::once_flag once;
    Bytes bytes;  // null when the file does not decompress to its size
};

Bytes decompress(const EmbeddedAsset& asset) {
    auto bytes = std::make_shared<std::vector<unsigned char>>(asset.size);
    std::size_t out_size = asset.size;
    if (BrotliDecoderDecompress(asset.compressed_size, asset.data, &out_size, bytes->data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != asset.size)
        return nullptr;
    return bytes;
}

Bytes unpacked(const AssetTable& table, std::size_t index) {
    static std::mutex mutex;
    // Keyed by table too, so two tables never share an entry.
    static std::map<std::pair<const EmbeddedAsset*, std::string>, std::shared_ptr<Unpacked>> files;
    std::shared_ptr<Unpacked> file;
    {
        std::lock_guard lock(mutex);
        auto& slot = files[{table.assets, table.assets[index].path}];
        if (!slot) slot = std::make_shared<Unpacked>();
        file = slot;
    }
    std::call_once(file->once, [&] { file->bytes = decompress(table.assets[index]); });
    return file->bytes;
}

// The order the page asks for its files at start: the entry page, its scripts, its styles,
// then what they draw.
int start_rank(std::string_view path) {
    const std::string extension = extension_of(path);
    if (extension == "html") return 0;
    if (extension == "js") return 1;
    if (extension == "css") return 2;
    return 3;
}

}  // namespace

std::shared_ptr<const std::vector<unsigned char>> load_asset(const AssetTable& table, std::string_view path) {
    for (std::size_t i = 0; i < table.count; ++i)
        if (path == table.assets[i].path) return unpacked(table, i);
    return nullptr;
}

void unpack_page_ahead(const AssetTable& table) {
    std::vector<std::size_t> order(table.count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return start_rank(table.assets[i].path); });
    try {
        start_own_thread([table, order = std::move(order)] {
            for (std::size_t i : order) unpacked(table, i);
        });
    } catch (const std::system_error&) {
        // Without a thread each file is decompressed when the page first asks for it.
    }
}

std::string asset_path_for(std::string_view request_path) {
    if (request_path.empty() || request_path == "/") return "/index.html";
    std::string path(request_path);
    if (path.front() != '/') path.insert(path.begin(), '/');
    if (extension_of(path).empty()) return "/index.html";
    return path;
}

}  // namespace kalemo::shell
