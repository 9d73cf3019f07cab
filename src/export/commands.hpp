#pragma once
#include "lib/command.hpp"

namespace kalemo {

// write_export and write_user_element, each a task command.
void register_export_commands(CommandTable& table);

}  // namespace kalemo
