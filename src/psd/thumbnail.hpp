#pragma once
// The cached 480-pixel thumbnails of PSD elements.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "psd/render.hpp"

namespace kalemo::psd {

inline constexpr std::uint32_t ELEMENT_THUMB_SIDE = 480;

// The per-user folder of PSD thumbnails ("psd-thumbs" in the local data folder,
// else "kalemo-psd-thumbs" in the private temporary folder); not created here.
// None when neither folder is usable.
std::optional<std::filesystem::path> psd_thumbs_dir();

// The path of "<thumbs_dir>/<psd_cache_key>.png", made when missing (written
// through a temporary file, then renamed). None, without a message, when the
// document cannot be read or rendered or the file cannot be written.
// Safe from any thread; two calls for one document both write the same picture.
std::optional<std::string> psd_element_thumbnail(const std::string& psd_path, const std::filesystem::path& thumbs_dir);

}  // namespace kalemo::psd
