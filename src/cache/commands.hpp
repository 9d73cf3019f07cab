#pragma once
#include "lib/command.hpp"

namespace kalemo::cache {

// cache_info and clear_cache; both walk the disk on the blocking pool.
void register_cache_commands(CommandTable& table);

}  // namespace kalemo::cache
