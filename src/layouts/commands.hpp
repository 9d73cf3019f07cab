#pragma once
#include <functional>

#include "lib/command.hpp"

namespace kalemo::kho {
class KhoStore;
}

namespace kalemo {

// scan_layout_library, read_layout_json, read_layout_bg_path, read_layout_fg_path,
// read_layout_sibling, read_layout_bg, scan_layout_pack and delete_pack_item
// (their run modes and records: lib/command_list.cpp).
void register_layouts_commands(CommandTable& table);
// With the store the accessor gives at each call (nullptr: none); for tests.
void register_layouts_commands(CommandTable& table, std::function<kho::KhoStore*()> store);

}  // namespace kalemo
