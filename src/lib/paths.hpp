#pragma once
// Where the program keeps its files on this machine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/version.hpp"

namespace kalemo {

inline constexpr std::string_view app_identifier = config::identifier;

// $XDG_DATA_HOME (default ~/.local/share) joined with the identifier; not created here.
std::optional<std::filesystem::path> local_data_dir();
// $XDG_CONFIG_HOME (default ~/.config) joined with the identifier; not created here.
std::optional<std::filesystem::path> config_dir();
// The XDG documents folder, else the home folder.
std::optional<std::filesystem::path> documents_dir();
// TMPDIR, else /tmp.
std::filesystem::path system_temp_dir();
// A folder only this user can use: $XDG_RUNTIME_DIR/<identifier>, else
// <system temp>/<identifier>-<uid>. Created with mode 0700 on first call; absent
// when it is a link, belongs to someone else or is open to others.
std::optional<std::filesystem::path> private_temp_dir();
// Whether `path` lies inside `folder`, comparing whole components.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);
// The folder's own name as a library category: its final component, or `fallback` when it
// has none (the file-system root, ".") or the name is not valid UTF-8.
std::string folder_category(const std::filesystem::path& folder, std::string_view fallback);

}  // namespace kalemo
