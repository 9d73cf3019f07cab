#pragma once
// The folders whose library items the page may read and delete: the library, pack, Mine,
// design and font folders it listed, the legacy folders it named, and the program's own pack
// and store folders. A path the user picked (a photo, an album) is not asked about here.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kalemo {

// Remembers `root` (symbolic links and ".." resolved as far as it exists) for the rest of the process.
void serve_root(const std::filesystem::path& root);

// Whether `path`, with its links and ".." resolved, lies within a remembered root. A path
// that does not exist yet (a store file fetched on first read) is judged by the part that does.
bool is_served_path(const std::filesystem::path& path);

inline constexpr std::string_view not_a_library_item = "Không phải mục của thư viện";

// Nothing when `path` is served; else the refusal "Không phải mục của thư viện: <path>".
std::expected<void, std::string> require_served_path(const std::filesystem::path& path);

// Forgets every root (tests start from none).
void forget_served_roots();

}  // namespace kalemo
