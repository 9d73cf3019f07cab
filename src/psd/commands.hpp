#pragma once
#include "lib/command.hpp"

namespace kalemo {

// psd_extract_layers (its run mode and records: lib/command_list.cpp).
void register_psd_commands(CommandTable& table);

}  // namespace kalemo
