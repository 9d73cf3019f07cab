#pragma once
#include "lib/command.hpp"

namespace kalemo {

// scan_layout_library, read_layout_json, read_layout_bg_path, read_layout_fg_path,
// read_layout_sibling, read_layout_bg, scan_layout_pack and delete_pack_item
// (their run modes and records: lib/command_list.cpp).
void register_layouts_commands(CommandTable& table);

}  // namespace kalemo
