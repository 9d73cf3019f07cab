#pragma once
// The design library: every saved design below a folder, with a cached thumbnail for each
// container and the album size of each album template.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/container.hpp"
#include "lib/records.hpp"

namespace kalemo::design {

// "design-thumbs" in the local data folder, else "kalemo-design-thumbs" in the private
// temporary folder; not created here.
std::optional<std::filesystem::path> design_thumbs_dir();

// "album", "page" or "typo" from a container's header; "album" for anything unreadable.
std::string design_kind_of(const std::filesystem::path& path);

// The cached thumbnail of a container version ("<h>-<modified>.jpg", h the first 10 bytes
// of SHA-256 of the path text in hexadecimal), extracted on first use. Nothing when the
// container has none or it cannot be read or written.
std::optional<std::string> design_thumbnail(const std::filesystem::path& thumb_dir, const std::string& path_text,
                                            std::uint64_t modified);

// The first of <stem><suffix> in `folder` that is a regular file.
std::optional<std::string> find_sibling_image(const std::filesystem::path& folder, std::string_view stem,
                                              std::span<const std::string_view> suffixes);

// The `size` text of an album design, cached per (path, modified) for the life of the process.
std::optional<std::string> album_size_of(const std::string& path_text, std::uint64_t modified, const DesignKey& key);

// Every design below `root` (three levels), newest first.
std::expected<std::vector<DesignEntry>, std::string> scan_design_library(
    const std::string& root, const std::optional<std::filesystem::path>& thumb_dir, const DesignKey& key);

}  // namespace kalemo::design
