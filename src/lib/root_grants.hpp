#pragma once
// Which folders a command may take as a library root. The page names folders, but only the
// user grants them: a folder becomes a root when the user chose it in the program's own
// folder dialog (the choice is recorded here and kept across restarts), when it is one of the
// program's own folders (its data folder, the font folders it knows), or lies within one of
// those. The file-system root, the home folder itself and the system's folders never are.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kalemo {

inline constexpr std::string_view not_a_chosen_folder = "Thư mục chưa được chọn trong hộp chọn thư mục";

// Records a folder the folder dialog returned. The record is a private file of the
// configuration folder, so the choice holds at the next start too.
void record_chosen_folder(const std::filesystem::path& folder);

// Nothing when `folder` may be served as a root; else
// "Thư mục chưa được chọn trong hộp chọn thư mục: <folder>".
std::expected<void, std::string> require_granted_root(const std::filesystem::path& folder);

// Whether `folder` (resolved) is the disk's root or a folder of the operating system, which no
// walk of the user's files goes through.
bool is_disk_root_or_system_folder(const std::filesystem::path& folder);

// require_granted_root, then serve_root (lib/served_roots.hpp) on success.
std::expected<void, std::string> serve_granted_root(const std::filesystem::path& folder);

// The record's file name in the configuration folder.
inline constexpr std::string_view chosen_folders_file_name = "chosen-folders.json";

// A private record of folders in the configuration folder, by file name (resolved paths,
// the newest last, a few hundred at most): what the program itself has seen happen to them.
void add_to_folder_record(std::string_view name, const std::filesystem::path& folder);
bool folder_record_holds(std::string_view name, const std::filesystem::path& folder);

}  // namespace kalemo
