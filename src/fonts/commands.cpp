/*
 * Connects font scanning and loading to the command table: each handler takes its argument by
 * name, passes it on and answers the result as JSON text, while KALEMO_TRY ends the handler early
 * with the first error.
 */
#include "fonts/commands.hpp"

#include "fonts/load.hpp"
#include "fonts/scan.hpp"
#include "lib/try.hpp"

namespace kalemo::fonts {

namespace {

CommandResult scan_font_folder_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(fonts, scan_font_folder(path));
    return to_json_text(fonts);
}

CommandResult load_fonts_command(const Args& args, CommandContext&) {
    KALEMO_TRY(paths, args.strings("paths"));
    KALEMO_TRY(fonts, load_fonts(paths));
    return to_json_text(fonts);
}

}  // namespace

void register_fonts_commands(CommandTable& table) {
    table.add(command("scan_font_folder", scan_font_folder_command));
    table.add(command("load_fonts", load_fonts_command));
}

}  // namespace kalemo::fonts
