#pragma once
#include "lib/command.hpp"

namespace kalemo {

// The print files and PDF of an export, discarding its parts, and write_user_element.
void register_export_commands(CommandTable& table);

}  // namespace kalemo
