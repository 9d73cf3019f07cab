#pragma once
// The page's files, Brotli-compressed into the executable at build time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::shell {

struct EmbeddedAsset {
    const char* path;  // "/index.html", "/assets/index-<hash>.js", …
    const unsigned char* data;
    std::size_t compressed_size;
    std::size_t size;
};

struct AssetTable {
    const EmbeddedAsset* assets;
    std::size_t count;
};

// The table generated from the page's build.
AssetTable embedded_page();

// Decompresses (once) and returns the asset at `path`, or nothing.
std::shared_ptr<const std::vector<unsigned char>> load_asset(const AssetTable& table, std::string_view path);

// Decompresses every asset of the table on a thread of its own, in the order the page asks
// for them at start, so that the page's first requests find them ready.
void unpack_page_ahead(const AssetTable& table);

// The asset path a request path maps to: "" and "/" are the entry page, as is
// any path without an extension (page routes).
std::string asset_path_for(std::string_view request_path);

}  // namespace kalemo::shell
