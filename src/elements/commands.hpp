#pragma once
// The element library's commands: scan_element_folder, read_element_image.

#include <functional>

#include "lib/command.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo::elements {
void register_elements_commands(kalemo::CommandTable& table);
// With the store the accessor gives at each call (nullptr: none); for tests.
void register_elements_commands(kalemo::CommandTable& table, std::function<kho::KhoStore*()> store);
}  // namespace kalemo::elements

namespace kalemo {
using elements::register_elements_commands;
}
