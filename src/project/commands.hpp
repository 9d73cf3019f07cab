#pragma once
#include "lib/command.hpp"

namespace kalemo::project {

// open_project, save_project and startup_file (their run modes and records: lib/command_list.cpp).
void register_project_commands(CommandTable& table);

}  // namespace kalemo::project
