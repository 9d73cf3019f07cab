/*
 * One mutex guards a list that keep replaces whole and take moves out, leaving it empty.
 */
#include "shell/drop_paths.hpp"

#include <utility>

namespace kalemo::shell {

void DropPaths::keep(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
}

std::vector<std::string> DropPaths::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
}

}  // namespace kalemo::shell
