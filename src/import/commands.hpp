#pragma once
#include "lib/command.hpp"

namespace kalemo::import {

// import_files, import_folder, list_image_files, reload_image, path_ids,
// get_display_image, get_export_image, release_export_cache, release_export_images (their
// run modes and records: lib/command_list.cpp). cancel_import is registered with the program's own
// commands: it only raises the import generation.
void register_import_commands(CommandTable& table);

}  // namespace kalemo::import
