#pragma once
// The shared walk over the entries of one folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalemo {

// The entry's own type; links are reported as links, never followed.
enum class EntryType { regular, directory, symlink, other };

struct DirEntry {
    std::filesystem::path path;  // folder joined with name
    std::string name;            // valid UTF-8
    EntryType type = EntryType::other;
};

// One folder's entries, sorted by name in byte order so that every run lists
// them alike. "." and "..", entries whose type cannot be read and names that
// are not valid UTF-8 (see page_paths.hpp) are left out.
class DirWalk {
public:
    // Fails with the OS text when the folder cannot be opened.
    static std::expected<DirWalk, std::string> open(const std::filesystem::path& folder);

    std::optional<DirEntry> next();

private:
    std::vector<DirEntry> entries_;
    std::size_t position_ = 0;
};

// The next entry of the walk, or nothing at its end (and from then on).
std::optional<DirEntry> collect_dir_entries(DirWalk& walk);

}  // namespace kalemo
