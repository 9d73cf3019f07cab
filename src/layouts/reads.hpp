#pragma once
// What the page reads of one layout: its JSON text and its images as data
// URIs. A missing image answers nothing (not an error), so the page may ask
// for optional images freely. Only files within a served root (lib/served_roots.hpp) are
// read: any other path is refused with "Không phải mục của thư viện: {path}" as the cause.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::layouts {

using ImageAnswer = std::expected<std::optional<std::string>, std::string>;

// The file's text; "Đọc layout lỗi: {}". Reads the disk only.
std::expected<std::string, std::string> read_layout_json(const std::string& path);
// The readers of files that may come from the store answer through `done`, once: on this
// thread, or on another after a wait for the store item's lock that holds no thread.
using ImageDone = std::function<void(ImageAnswer)>;

// "data:image/jpeg;base64,…"; "Đọc nền hi-res lỗi: {}".
void read_layout_bg_path(kho::KhoStore* store, const std::string& path, ImageDone done);
// "data:image/png;base64,…"; "Đọc overlay hi-res lỗi: {}".
void read_layout_fg_path(kho::KhoStore* store, const std::string& path, ImageDone done);
// The file `name` in the folder of `path` as a PNG data URI; nothing when
// `path` has no folder or `name` is not one safe name component. "Đọc mask lỗi: {}".
void read_layout_sibling(kho::KhoStore* store, const std::string& path, const std::string& name, ImageDone done);
// "<name>.bg.jpg" of `folder` as a JPEG data URI, from the disk only; nothing
// when `name` is not one safe name component. "Đọc nền hi-res lỗi: {}".
ImageAnswer read_layout_bg(const std::string& folder, const std::string& name);
// How many entries of the folder end in ".bg.jpg" in any letter case;
// "Không mở được thư mục: {}".
std::expected<std::uint64_t, std::string> scan_layout_pack(const std::string& folder);

}  // namespace kalemo::layouts
