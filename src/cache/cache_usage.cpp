/*
 * Adds up the sizes and number of thumbnail cache entries and, when asked, deletes them in the
 * same pass. cache_thumb_dirs picks the starting points, walk_dir_usage descends into folders, and
 * count_entry handles what is not a folder. All of them add to one CacheInfo, in which folders
 * themselves are not counted.
 */
#include "cache/cache_usage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "lib/dir_walk.hpp"
#include "lib/paths.hpp"

namespace kalemo::cache {

namespace fs = std::filesystem;

namespace {

// One entry that is not a real folder: removed when clearing, then counted.
void count_entry(const fs::path& path, const struct stat& st, CacheInfo& acc, bool clear, RemoveEntry remove) {
    // A failed removal returns before the sums, so with clear they hold only what was removed. The
    // size comes from the lstat made before the removal.
    if (clear && remove(path.c_str()) != 0) return;
    acc.bytes += static_cast<std::uint64_t>(st.st_size);
    acc.files += 1;
}

bool is_cache_entry_name(std::string_view name) {
    return name.starts_with("kalemo-heic-") || name.starts_with("kalemo-psd-thumbs") ||
           name.starts_with("kalemo-design-thumbs");
}

}  // namespace

CacheFolders default_cache_folders() { return {local_data_dir(), private_temp_dir()}; }

void walk_dir_usage(const fs::path& folder, CacheInfo& acc, bool clear, RemoveEntry remove) {
    auto walk = DirWalk::open(folder);
    if (!walk) return;
    while (auto entry = collect_dir_entries(*walk)) {
        struct stat st {};
        // An entry that vanished since it was listed is skipped.
        if (::lstat(entry->path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            walk_dir_usage(entry->path, acc, clear, remove);
            // Runs after the contents are gone. rmdir refuses a folder that is not empty, so one
            // with a file that could not be removed stays.
            if (clear) ::rmdir(entry->path.c_str());
        } else {
            count_entry(entry->path, st, acc, clear, remove);
        }
    }
}

CacheInfo cache_thumb_dirs(const CacheFolders& folders, bool clear, RemoveEntry remove) {
    CacheInfo acc;
    if (folders.data_dir) {
        for (const char* name : {"design-thumbs", "psd-thumbs", "photo-thumbs"}) {
            const fs::path sub = *folders.data_dir / name;
            struct stat st {};
            // lstat keeps a link that stands in place of a cache folder from being walked.
            if (::lstat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk_dir_usage(sub, acc, clear, remove);
        }
    }
    if (!folders.temp_dir) return acc;
    auto walk = DirWalk::open(*folders.temp_dir);
    if (!walk) return acc;
    while (auto entry = collect_dir_entries(*walk)) {
        if (!is_cache_entry_name(entry->name)) continue;
        struct stat st {};
        // Entries owned by another user are neither counted nor removed.
        if (::lstat(entry->path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (S_ISDIR(st.st_mode)) {
            walk_dir_usage(entry->path, acc, clear, remove);
            if (clear) ::rmdir(entry->path.c_str());
        } else {
            count_entry(entry->path, st, acc, clear, remove);
        }
    }
    return acc;
}

}  // namespace kalemo::cache
