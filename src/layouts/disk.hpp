#pragma once
// The two ways this module touches the disk: listing one folder and reading
// one file. Kept small so the shared folder walk and the store-backed read
// can take their place without touching the commands.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/dir_walk.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::layouts {

// The entries of one folder sorted by name, through the shared folder walk
// (links reported, never followed; unreadable and non-UTF-8 entries left out).
// The error is the OS text when the folder cannot be opened.
std::expected<std::vector<DirEntry>, std::string> list_folder(const std::filesystem::path& folder);

// Whether `path` is a regular file, not following a final link.
bool is_plain_file(const std::filesystem::path& path);

struct ReadFailure {
    bool not_found = false;
    std::string text;  // the OS text
};

using FileRead = std::expected<std::vector<unsigned char>, ReadFailure>;
using FileReadDone = std::function<void(FileRead)>;

// Reads a layout's file for the page: from the disk, or, for a store file that is not on
// disk yet, from the store (which may download its item). `done` is called once, on this
// thread or, after a wait for the store item's lock that holds no thread, on another.
void read_layout_file(kho::KhoStore* store, const std::filesystem::path& path, FileReadDone done);

// Reads from the disk only.
FileRead read_disk_file(const std::filesystem::path& path);

}  // namespace kalemo::layouts
