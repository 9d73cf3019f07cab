#pragma once
// Deleting one library item: only its own files, only in its own folder.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kalemo::layouts {

// `path` must be absolute, free of "." and ".." parts, and name a regular
// file (not a link) whose folder lies in a served root. What goes:
// - a layout ("<base>.json"): the JSON, its plates, thumbnails, text images
//   "<base>.t<i>.png", text plates, element images "<base>__e<n>.png", and the
//   mask and element files its JSON names that begin with "<base>." or "<base>__";
// - a typo (its "<R>.preview.png" or "<R>.preview.jpg"): the files of typo R;
// - any other file: that file alone.
// Only regular files directly in the folder are removed; a file that cannot be
// removed is passed over. Answers the number removed. Failures: "Bad path",
// "Bad filename", "Empty stem", "Không phải mục của thư viện: {path}",
// "Đọc thư mục lỗi: {}".
std::expected<std::uint64_t, std::string> delete_pack_item(const std::string& path);

}  // namespace kalemo::layouts
