/*
 * Tries the given path as a folder, then its parent, and otherwise returns the user's folder
 * unchecked.
 */
#include "shell/chooser_folder.hpp"

#include <filesystem>
#include <system_error>

namespace kalemo::shell {

namespace {

bool is_absolute_folder(const std::filesystem::path& p) {
    std::error_code ec;
    return p.is_absolute() && std::filesystem::is_directory(p, ec);
}

}  // namespace

std::string chooser_start_folder(const std::string& default_path, const std::string& user_folder) {
    if (default_path.empty()) return user_folder;
    const std::filesystem::path given(default_path);
    if (is_absolute_folder(given)) return default_path;
    // "/data/Trip.album" leads to "/data"; a bare "Trip.album" has an empty parent, which is not
    // absolute.
    if (is_absolute_folder(given.parent_path())) return given.parent_path().string();
    return user_folder;
}

}  // namespace kalemo::shell
