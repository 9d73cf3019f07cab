#pragma once
// Element library folders: listing their elements and handing one element's bytes to the page.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::elements {

using kalemo::ElementEntry;

// The elements of `root` and of its direct subfolders whose names do not begin with ".",
// sorted by id (UTF-8 bytes, stable). Files that carry an element extension but not the
// signature of that format are left out. PSD thumbnails are made in `psd_thumbs` (none:
// no thumbnails). Fails with "Không phải thư mục: {root}" or the OS text of the root's listing.
std::expected<std::vector<ElementEntry>, std::string> scan_element_folder(
    const std::string& root, const std::optional<std::string>& prefix,
    const std::optional<std::filesystem::path>& psd_thumbs);

// "image/svg+xml", "image/gif", "image/webp", else "image/png", by the path's extension.
std::string element_media_type(const std::filesystem::path& path);

using ElementImage = std::expected<std::string, std::string>;

// The file (through the store, which may fetch its item) as a data URI; the read's text on
// failure. `done` is called once, on this thread, or on another after a wait for the store
// item's lock that holds no thread.
void read_element_image(kho::KhoStore* store, const std::string& path, std::function<void(ElementImage)> done);

}  // namespace kalemo::elements
