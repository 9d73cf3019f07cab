#pragma once
// Pack folders: a published release of a resource pack kept in a folder below
// "<data folder>/packs". The pieces the pack sync stands on, and the two commands beside it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::packsync {

inline constexpr std::string_view bad_release_link = "Link release không hợp lệ (cần dạng .../releases/tag/<tag>)";

// "<base>/releases/tag/<tag>" or a file link "<base>/releases/download/<tag>/<file>" ->
// "<base>/releases/download/<tag>".
std::expected<std::string, std::string> release_download_base(std::string_view link);

// A manifest path as a release asset name: "/" becomes "__", then every character but
// ASCII letters, digits, ".", "_" and "-" becomes one "-".
std::string release_asset_name(std::string_view manifest_path);

// The version in "<dest>/manifest.json"; "" when it cannot be read; the JSON reader's text
// when it is there but not a valid manifest.
std::expected<std::string, std::string> local_pack_version(const std::filesystem::path& dest);

// The release link the settings file names for a pack kind ("layout", "typo" or "element"):
// `packReleases.<kind>` of a trusted settings file in `config_folder`; none when the file is
// absent or untrusted or names no link of that kind. Any other kind is refused.
std::expected<std::optional<std::string>, std::string> pack_release_url(
    std::string_view kind, const std::optional<std::filesystem::path>& config_folder);

// The program's pack folders: "<data folder>/packs"; none without a data folder.
std::optional<std::filesystem::path> packs_root();

// Whether some part of `relative` below `root` that exists is a symbolic link (the last one
// included), so that a path through it would reach outside `root`.
bool reaches_through_link(const std::filesystem::path& root, const std::filesystem::path& relative);

// Whether `dest` may be a pack folder: an absolute path strictly below `packs` without "."
// or ".." components, reached through no link, and a folder or nothing yet.
bool may_hold_pack(const std::filesystem::path& dest, const std::filesystem::path& packs);

// Removes each pack folder with its contents and answers the paths it refused or failed
// to remove, in the order given. Only folders strictly below `packs` are removed: an
// absolute path without "." or ".." components, reached through no link, that is itself
// a folder and no link. Links inside are removed, never followed. A path where nothing
// exists is gone already and is not answered.
std::vector<std::string> delete_pack_cache(const std::vector<std::string>& paths,
                                           const std::optional<std::filesystem::path>& packs);

}  // namespace kalemo::packsync
