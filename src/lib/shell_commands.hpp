#pragma once
#include "lib/command.hpp"

namespace kalemo {

// open_folder, reveal_in_folder, open_in_editor, copy_files, file_mtime_ms;
// all run on the main thread.
void register_shell_commands(CommandTable& table);

}  // namespace kalemo
