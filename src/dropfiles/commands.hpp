#pragma once
#include "lib/command.hpp"

namespace kalemo {

// stage_dropped
void register_dropfiles_commands(CommandTable& table);

}  // namespace kalemo
