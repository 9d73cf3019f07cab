#pragma once
// At start-up: what writes of dead processes left in the folders only this program writes
// (caches, the store, staged drops, packs). Folders the user chose (libraries, Mine,
// albums, exports) are swept by the next write into them.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kalemo::app {

// Removes, below `data_dir`'s and `temp_dir`'s folders of this program, the temporary files
// of atomic and staged writes whose process is gone. Answers how many it removed.
std::uint64_t remove_dead_writers_temporaries(const std::optional<std::filesystem::path>& data_dir,
                                              const std::optional<std::filesystem::path>& temp_dir);

}  // namespace kalemo::app
