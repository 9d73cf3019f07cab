#pragma once
#include "lib/command.hpp"

namespace kalemo::cache {

// cache_info and clear_cache (their run modes and records: lib/command_list.cpp).
void register_cache_commands(CommandTable& table);

}  // namespace kalemo::cache
