#pragma once
// The back end's share of project files: read a text whole, write one
// atomically, and find the project named on the command line.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::project {

// The folder of a project's rotating backups, beside the project.
inline constexpr std::string_view backup_folder_name = "Sao lưu Kalemo";

// "Mở lỗi: …" when missing, not a regular file, over the project read limit,
// unreadable or not UTF-8. Once read, the leftovers of interrupted saves of the
// file and of its backups are removed (remove_leftover_temporaries).
std::expected<std::string, std::string> open_project_file(const std::string& path);

// Removes the temporary files that saves of `project` and of its backups left
// behind when their process was killed: only names of the atomic write's exact
// pattern, only regular files, only of processes no longer running.
void remove_leftover_temporaries(const std::filesystem::path& project);

// Only to an absolute path. Written under a temporary name beside the target,
// flushed, then renamed over it: a failed save leaves the old file whole; only
// a regular file is replaced. "Lưu lỗi: …" on failure.
std::expected<void, std::string> save_project_file(const std::string& path, const std::string& content);

// The first argument after the program's own whose lower-cased text ends in
// ".album" or contains ".album.backup-" and that names an existing regular
// file, made absolute against the working folder.
std::optional<std::string> find_startup_project(const std::vector<std::string>& command_line);

}  // namespace kalemo::project
