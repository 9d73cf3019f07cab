#include "app/leftover_sweep.hpp"

#include <string_view>

#include "lib/leftovers.hpp"

namespace kalemo::app {

namespace {

// Folders of the local data folder whose every file this program writes. The web view's own
// folders are WebKit's, and stay out.
constexpr std::string_view data_folders[] = {"photo-thumbs", "dropped-imports", "kho3",      "design-thumbs",
                                             "psd-thumbs",   "packs",           "font-index"};
// Their stand-ins in the private temporary folder when there is no data folder.
constexpr std::string_view temp_folders[] = {"kalemo-kho3", "kalemo-design-thumbs", "kalemo-psd-thumbs"};

// The tags of atomic writes, staged pack files and staged drops.
std::uint64_t sweep(const std::filesystem::path& folder) {
    return remove_leftover_temporaries(folder, {".tmp", ".incoming", ".staging"}, true);
}

}  // namespace

std::uint64_t remove_dead_writers_temporaries(const std::optional<std::filesystem::path>& data_dir,
                                              const std::optional<std::filesystem::path>& temp_dir) {
    std::uint64_t removed = 0;
    if (data_dir)
        for (std::string_view name : data_folders) removed += sweep(*data_dir / name);
    if (temp_dir)
        for (std::string_view name : temp_folders) removed += sweep(*temp_dir / name);
    return removed;
}

}  // namespace kalemo::app
