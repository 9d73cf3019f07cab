#pragma once
// The typo library's commands: scan_typo_library, read_typo_deco, load_typo_folder.

#include <functional>

#include "lib/command.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::typos {
void register_typos_commands(kalemo::CommandTable& table);
// With the store the accessor gives at each call (nullptr: none); for tests.
void register_typos_commands(kalemo::CommandTable& table, std::function<kho::KhoStore*()> store);
}  // namespace kalemo::typos

namespace kalemo {
using typos::register_typos_commands;
}
