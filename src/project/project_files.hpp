#pragma once
// The back end's share of project files: read a text whole, write one
// atomically, and find the project named on the command line.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kalemo::project {

// "Mở lỗi: …" when missing, unreadable or not UTF-8.
std::expected<std::string, std::string> open_project_file(const std::string& path);

// Written under a temporary name beside the target, flushed, then renamed
// over it: a failed save leaves the old file whole. "Lưu lỗi: …" on failure.
std::expected<void, std::string> save_project_file(const std::string& path, const std::string& content);

// The first argument after the program's own whose lower-cased text ends in
// ".album" or contains ".album.backup-" and that names an existing regular
// file, made absolute against the working folder.
std::optional<std::string> find_startup_project(const std::vector<std::string>& command_line);

}  // namespace kalemo::project
