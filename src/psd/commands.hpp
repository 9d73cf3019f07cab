#pragma once
#include "lib/command.hpp"

namespace kalemo {

// psd_extract_layers and import_psd_layout (their run mode and records: lib/command_list.cpp).
void register_psd_commands(CommandTable& table);

}  // namespace kalemo
