#include "typos/commands.hpp"

#include "lib/served_roots.hpp"
#include "typos/scan.hpp"

namespace kalemo::typos {

namespace {

CommandResult scan_typo_library_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    KALEMO_TRY(scan, scan_typo_folder(root, is_existing_file));
    serve_root(root);  // its items may be deleted later
    return to_json_text(scan.entries);
}

CommandResult read_typo_deco_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    auto uri = read_typo_deco(path);
    return uri ? JsonText(Json(*uri)) : JsonText::null();
}

CommandResult load_typo_folder_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(decos, load_typo_folder(path));
    return to_json_text(decos);
}

}  // namespace

void register_typos_commands(CommandTable& table) {
    table.add(command("scan_typo_library", scan_typo_library_command));
    table.add(command("read_typo_deco", read_typo_deco_command));
    table.add(command("load_typo_folder", load_typo_folder_command));
}

}  // namespace kalemo::typos
