#pragma once
// The element library's commands: scan_element_folder, read_element_image.

#include "lib/command.hpp"

namespace kalemo::elements {
void register_elements_commands(kalemo::CommandTable& table);
}  // namespace kalemo::elements

namespace kalemo {
using elements::register_elements_commands;
}
