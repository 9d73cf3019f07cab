#pragma once
#include "lib/command.hpp"

namespace kalemo {

// psd_extract_layers {path, outDir} -> OutPsd (blocking pool).
void register_psd_commands(CommandTable& table);

}  // namespace kalemo
