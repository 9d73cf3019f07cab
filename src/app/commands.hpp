#pragma once
#include "lib/command.hpp"

namespace kalemo::app {

// Every command the program answers.
void register_all_commands(CommandTable& table);

}  // namespace kalemo::app
