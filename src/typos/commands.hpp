#pragma once
// The typo library's commands: scan_typo_library, read_typo_deco, load_typo_folder.

#include "lib/command.hpp"

namespace kalemo::typos {
void register_typos_commands(kalemo::CommandTable& table);
}  // namespace kalemo::typos

namespace kalemo {
using typos::register_typos_commands;
}
