#pragma once
// What every export write checks and makes first: a plain file name, and the folder.

#include <expected>
#include <string>

namespace kalemo::exporting {

// `dir` with its missing parents; fails with "Tạo thư mục lỗi: <cause>".
std::expected<void, std::string> create_folder(const std::string& dir);

// Only a plain name inside the folder: nothing the page sends may write elsewhere.
// Fails with "Tên file không hợp lệ: <name>".
std::expected<void, std::string> check_file_name(const std::string& name);

}  // namespace kalemo::exporting
