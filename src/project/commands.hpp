#pragma once
#include "lib/command.hpp"

namespace kalemo::project {

// open_project, save_project (finished before the process exits), startup_file.
void register_project_commands(CommandTable& table);

}  // namespace kalemo::project
