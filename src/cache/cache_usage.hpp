#pragma once
// Measuring and clearing the rebuildable disk caches: the record, design and
// PSD thumbnail folders, and the program's entries of its private temporary folder.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "lib/records.hpp"

namespace kalemo::cache {

struct CacheFolders {
    std::optional<std::filesystem::path> data_dir;  // holds "design-thumbs", "psd-thumbs", "photo-thumbs"
    std::optional<std::filesystem::path> temp_dir;  // entries named "kalemo-heic-…", "kalemo-psd-thumbs…", "kalemo-design-thumbs…"
};

// The per-user data folder and the private temporary folder of this run.
CacheFolders default_cache_folders();

// Adds one folder tree to `acc`; with `clear`, deletes as it goes. Links are
// counted (and removed) as entries, never followed. A file that cannot be
// removed is skipped uncounted.
void walk_dir_usage(const std::filesystem::path& folder, CacheInfo& acc, bool clear);

// Every cache location: what it holds, or with `clear` what was removed.
CacheInfo cache_thumb_dirs(const CacheFolders& folders, bool clear);

}  // namespace kalemo::cache
