#pragma once
#include "lib/command.hpp"

namespace kalemo {

// psd_extract_layers, import_psd_layout, resource_builder_ok, rebuild_pack_item (their run mode and records:
// lib/command_list.cpp).
void register_psd_commands(CommandTable& table);

}  // namespace kalemo
