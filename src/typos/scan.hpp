#pragma once
// Typo library folders: the "typos.json" format, the listing of a library and the images
// of one typo.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::typos {

using kalemo::TypoDeco;
using kalemo::TypoEntry;

// Whether an optional image of a typo counts as there: an existing file for a user's
// library; for the store's index folder also a file its catalogue lists.
using IsPresent = std::function<bool(const std::filesystem::path&)>;

// A category folder whose "typos.json" was there but could not be used.
struct SkippedFolder {
    std::string folder;
    std::string reason;
};

struct TypoScan {
    std::vector<TypoEntry> entries;
    std::vector<SkippedFolder> skipped;
};

// The typos of `root` and of each direct subfolder, sorted newest `added` first, then by
// natural order of ids. A record whose id is not one safe name is left out; so is a
// folder whose "typos.json" does not read as a JSON array (listed in `skipped`). Fails
// with "Không phải thư mục: {root}" or the OS text of the root's listing.
std::expected<TypoScan, std::string> scan_typo_folder(const std::string& root, const IsPresent& is_present);

// True for an existing regular file (links followed).
bool is_existing_file(const std::filesystem::path& path);

// "data:image/png;base64,…" of the whole file; nothing when it cannot be read.
std::optional<std::string> png_data_uri(const std::filesystem::path& path);

// One category folder with its previews and artwork inlined, in file order. Fails with
// "Không phải mục của thư viện: {folder}" when the folder lies in no served root
// (lib/served_roots.hpp), "Không thấy typos.json trong thư mục: {os error}" or the JSON reader's text.
std::expected<std::vector<TypoDeco>, std::string> load_typo_folder(const std::string& folder);

using TypoImage = std::expected<std::optional<std::string>, std::string>;

// The image through the store (which may fetch its item) as a PNG data URI; nothing on any
// failure of the read. A path in no served root is refused: "Không phải mục của thư viện: {path}". `done` is called
// once, on this thread, or on another after a wait for the store item's lock that holds no thread.
void read_typo_deco(kho::KhoStore* store, const std::string& path, std::function<void(TypoImage)> done);

}  // namespace kalemo::typos
