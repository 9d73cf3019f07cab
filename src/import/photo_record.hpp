#pragma once
// Photo records (`ImageMeta`): what the page knows of one photo file, built
// from the file or read from the record cache in "photo-thumbs".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/resample.hpp"
#include "lib/records.hpp"

namespace kalemo::import {

inline constexpr std::uint32_t thumb_size = 320;
inline constexpr int thumb_quality = 72;

// Creates the record folder (errors ignored) and keeps it for the rest of the run.
void init_photo_thumbs_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> photo_thumbs_dir();

// "img_" and the 16 hex digits of the path hash.
std::string image_id_of(const std::string& path);
std::vector<std::string> path_ids_of(const std::vector<std::string>& paths);

// The record file's key: the path, file size, modification time (ns) and record version.
std::uint64_t record_key(const std::string& path, std::uint64_t size, unsigned __int128 mtime_ns);

// Safe from many threads at once.
std::expected<ImageMeta, std::string> build_image_meta(const std::string& path);

// Mean saturation of the image fitted inside 64 × 64 below 0.06.
bool is_black_and_white(const RgbImage& image);

}  // namespace kalemo::import
