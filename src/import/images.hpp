#pragma once
// Display and export images for the page, and the export-image cache.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalemo::import {

inline constexpr std::uint32_t display_size = 1600;
inline constexpr int display_quality = 85;
inline constexpr std::uint32_t export_default_size = 3200;
inline constexpr int export_quality = 92;
inline constexpr std::uint64_t export_cache_bound = 419430400;  // 400 MiB of JPEG bytes

std::expected<std::string, std::string> get_display_image(const std::string& path);

// 3200 when absent; otherwise clamped to 512…12000.
std::uint32_t export_size_for(std::optional<std::uint32_t> max_px);
std::expected<std::string, std::string> get_export_image(const std::string& path, std::optional<std::uint32_t> max_px);

using ExportJpeg = std::shared_ptr<const std::vector<unsigned char>>;
// The same photo as the JPEG's bytes, shared with the cache: print reads them as binary from
// the page's scheme, so the page decodes no base64 text.
std::expected<ExportJpeg, std::string> export_image_jpeg(const std::string& path, std::optional<std::uint32_t> max_px);

// Empties the cache; answers the bytes it held.
std::uint64_t clear_export_cache();
// Drops every size of these photos (an export is done with them) and hands the freed memory back
// to the system; answers the bytes dropped.
std::uint64_t release_export_images(std::span<const std::string> paths);
std::uint64_t export_cache_bytes();
// Number of entries, for tests.
std::size_t export_cache_entries();

// The file's modification time in whole milliseconds; 0 when unreadable or before 1970.
std::uint64_t file_mtime_ms_or_zero(const std::string& path);

}  // namespace kalemo::import
