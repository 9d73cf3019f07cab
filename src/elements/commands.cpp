#include "elements/commands.hpp"

#include "elements/scan.hpp"
#include "lib/served_roots.hpp"
#include "psd/thumbnail.hpp"

namespace kalemo::elements {

namespace {

CommandResult scan_element_folder_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    KALEMO_TRY(prefix, args.optional_string("prefix"));
    KALEMO_TRY(entries, scan_element_folder(root, prefix, psd::psd_thumbs_dir()));
    serve_root(root);  // its items may be deleted later
    return to_json_text(entries);
}

CommandResult read_element_image_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(uri, read_element_image(path));
    return JsonText(Json(uri));
}

}  // namespace

void register_elements_commands(CommandTable& table) {
    table.add(command("scan_element_folder", scan_element_folder_command));
    table.add(command("read_element_image", read_element_image_command));
}

}  // namespace kalemo::elements
