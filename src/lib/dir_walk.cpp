/*
 * Opening a folder reads its whole directory at once, drops the entries that cannot be named or
 * typed, and sorts the rest. The walk then hands them out one at a time by moving them out of the
 * held list. The directory is closed before the first entry is given, so later changes in the
 * folder do not alter a walk.
 */
#include "lib/dir_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "lib/os_error.hpp"
#include "lib/page_paths.hpp"

namespace kalemo {

namespace {

EntryType type_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::regular;
    if (S_ISDIR(mode)) return EntryType::directory;
    if (S_ISLNK(mode)) return EntryType::symlink;
    return EntryType::other;
}

std::optional<EntryType> type_of(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return EntryType::regular;
        case DT_DIR: return EntryType::directory;
        case DT_LNK: return EntryType::symlink;
        // Some file systems give no type with the entry, so it is looked up by name relative to
        // the open folder. Without the no-follow flag a link would be reported as its target.
        case DT_UNKNOWN: {
            struct stat st {};
            if (fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
            return type_of_mode(st.st_mode);
        }
        default: return EntryType::other;
    }
}

}  // namespace

std::expected<DirWalk, std::string> DirWalk::open(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::unexpected(last_os_error_text());
    DirWalk walk;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!is_page_name(name)) continue;
        auto type = type_of(dir.get(), *entry);
        if (!type) continue;
        walk.entries_.push_back({folder / std::string(name), std::string(name), *type});
    }
    // std::string compares as unsigned bytes.
    std::ranges::sort(walk.entries_, {}, &DirEntry::name);
    return walk;
}

std::optional<DirEntry> DirWalk::next() {
    if (position_ >= entries_.size()) {
        // With the list emptied and the position at 0, a further call finds 0 >= 0 and again
        // returns nothing.
        entries_.clear();
        position_ = 0;
        return std::nullopt;
    }
    return std::move(entries_[position_++]);
}

std::optional<DirEntry> collect_dir_entries(DirWalk& walk) { return walk.next(); }

}  // namespace kalemo
