#pragma once
#include "lib/command.hpp"

namespace kalemo {

// write_design_file, read_design_file and scan_design_library, each a task command.
void register_design_commands(CommandTable& table);

}  // namespace kalemo
