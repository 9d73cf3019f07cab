#pragma once
// Copies of dropped photos in the per-user folder "dropped-imports", for files
// whose own place is not fit to be referred to by an album (the temporary folder).

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::dropfiles {

inline constexpr const char* staging_folder_name = "dropped-imports";

// "<local data folder>/dropped-imports", created with its parents.
std::expected<std::filesystem::path, std::string> ensure_staging_dir();

// The staged file name for a dropped file's name: the stem's letters, digits,
// '-' and '_' (else "img"), a '.', and the extension's ASCII letters and digits
// (at most 10, else "jpg").
std::string staged_stem(std::string_view name);
std::string staged_extension(std::string_view name);

// Writes `bytes` into `folder` under the staged name; the same bytes under the
// same name are found again instead of written twice, other bytes under a taken
// name get "<stem>-<hash>.<ext>". Answers the path of the staged file.
std::expected<std::filesystem::path, std::string> stage_bytes(const std::filesystem::path& folder,
                                                              std::string_view name,
                                                              std::span<const unsigned char> bytes);

// Whether a path lies in the system temporary folder (whole components).
bool is_in_temp_dir(const std::filesystem::path& path);

}  // namespace kalemo::dropfiles
