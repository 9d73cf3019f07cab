#pragma once
// Measuring and clearing the rebuildable disk caches: the record, design and
// PSD thumbnail folders, and the program's entries of its private temporary folder.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "lib/records.hpp"

namespace kalemo::cache {

struct CacheFolders {
    std::optional<std::filesystem::path> data_dir;  // holds "design-thumbs", "psd-thumbs", "photo-thumbs"
    std::optional<std::filesystem::path>
        temp_dir;  // entries named "kalemo-heic-…", "kalemo-psd-thumbs…", "kalemo-design-thumbs…"
};

// The per-user data folder and the private temporary folder of this run.
CacheFolders default_cache_folders();

// Removes one entry that is not a folder, as unlink(2) does (0, or -1 with errno). Tests
// pass one that fails for chosen files, a failure no permission bit can make for root.
using RemoveEntry = int (*)(const char* path);

// Adds one folder tree to `acc`; with `clear`, deletes as it goes. Links are
// counted (and removed) as entries, never followed. A file that cannot be
// removed is skipped uncounted.
void walk_dir_usage(const std::filesystem::path& folder, CacheInfo& acc, bool clear, RemoveEntry remove = ::unlink);

// Every cache location: what it holds, or with `clear` what was removed.
CacheInfo cache_thumb_dirs(const CacheFolders& folders, bool clear, RemoveEntry remove = ::unlink);

}  // namespace kalemo::cache
