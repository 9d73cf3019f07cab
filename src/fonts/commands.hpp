#pragma once
#include "lib/command.hpp"

namespace kalemo::fonts {

// scan_font_folder and load_fonts.
void register_fonts_commands(CommandTable& table);

}  // namespace kalemo::fonts
