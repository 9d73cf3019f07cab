#pragma once
// Keeping a pack folder in step with a published release.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/records.hpp"
#include "packsync/download.hpp"

namespace kalemo::packsync {

using PackSyncEvents = std::function<void(const PackSyncEvent&)>;

// Fetches the release's manifest and makes `dest` (below `packs`) hold its files: files
// that already have their listed SHA-256 are kept, the others are downloaded, checked and
// written beside their files, and only once every one is in does each go into place; then
// the files the previous manifest listed and this one does not are deleted, and the
// manifest is stored. A failed sync changes no file of `dest` (it may leave new, empty
// folders). Answers the manifest's kind. Blocks the calling thread while it waits for the
// network.
std::expected<std::string, std::string> sync_pack(std::string_view release_url, const std::filesystem::path& dest,
                                                  const std::optional<std::filesystem::path>& packs,
                                                  const PackSyncEvents& on_event, const DownloadOptions& download = {});

}  // namespace kalemo::packsync
