#pragma once
// Listing the font files of a folder tree through the folder's index cache.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::fonts {

struct FolderScan {
    std::vector<ScannedFont> fonts;  // walk order
    std::size_t found = 0;           // font files in the tree, described or not
    std::size_t parsed = 0;          // files opened by this scan (the others came from the cache)
};

// Walks the tree below `folder` (links not followed, unreadable folders skipped), reuses the
// cached outcome of every font file whose size and modification time are unchanged, describes
// the others on all cores, and rewrites the cache when its content changed. The cache goes into
// the folder, else under `data_dir` (no fallback when it is absent).
// Fails with "Không phải thư mục: {}" when `folder` is not a directory.
std::expected<FolderScan, std::string> scan_folder(const std::string& folder,
                                                   const std::optional<std::filesystem::path>& data_dir);

// The command's answer: the fonts of `scan_folder` with the program's data folder. The
// folder is remembered as served, so that `load_fonts` reads its files.
std::expected<std::vector<ScannedFont>, std::string> scan_font_folder(const std::string& folder);

}  // namespace kalemo::fonts
