#pragma once
// File helpers every module uses: whole-file reads and atomic writes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo {

// Reads a whole file; the error is the OS text ("… (os error N)").
std::expected<std::vector<unsigned char>, std::string> read_file_bytes(const std::filesystem::path& path);
std::expected<std::string, std::string> read_file_text(const std::filesystem::path& path);

// Writes all of `data` to an open descriptor, retrying short writes; false with errno set on failure.
bool write_all(int fd, std::span<const unsigned char> data);

enum class Replace { existing, never };

// Whether the data must survive a power cut once the write returns. Files whose loss loses
// work (projects, store payloads, saved designs) are synced; caches that are rebuilt from
// their sources (photo records, thumbnails) are not, so an import does not wait on the disk
// once per photo.
enum class Durability { synced, rebuildable };

// Writes `data` under a temporary name in the target's folder (parents created),
// flushes it, then renames it over the target. With Replace::never an existing
// target is left alone and the write fails with EEXIST's text. With
// Replace::existing a symbolic link is followed and the file it names is replaced,
// keeping that file's permission bits. The temporary file is removed on every
// failure. Its name is "<target name><tmp_tag>.<pid>.<n>", so sweeps that know
// `tmp_tag` recognise leftovers.
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::span<const unsigned char> data,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp",
                                              Durability durability = Durability::synced);
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::string_view text,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp",
                                              Durability durability = Durability::synced);

// How many writes this process has synced to disk; tests read it to check which writes wait.
std::uint64_t synced_write_count();

}  // namespace kalemo
