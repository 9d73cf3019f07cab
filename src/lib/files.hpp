#pragma once
// File helpers every module uses: whole-file reads and atomic writes.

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

// Writes `data` under a temporary name in the target's folder (parents created),
// flushes it, then renames it over the target. With Replace::never an existing
// target is left alone and the write fails with EEXIST's text. The temporary
// file is removed on every failure. Its name is "<target name><tmp_tag>.<pid>.<n>",
// so sweeps that know `tmp_tag` recognise leftovers.
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::span<const unsigned char> data,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp");
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::string_view text,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp");

}  // namespace kalemo
