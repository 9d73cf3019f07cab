#include "layouts/commands.hpp"

#include "layouts/delete_item.hpp"
#include "layouts/reads.hpp"
#include "layouts/scan.hpp"

namespace kalemo {

namespace {

using namespace kalemo::layouts;

JsonText image_json(const std::optional<std::string>& uri) { return uri ? JsonText(Json(*uri)) : JsonText::null(); }

CommandResult scan_layout_library_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    KALEMO_TRY(entries, scan_layout_folder(root));
    return to_json_text(entries);
}

CommandResult read_layout_json_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(text, read_layout_json(path));
    return JsonText(Json(text));
}

CommandResult read_layout_bg_path_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(uri, read_layout_bg_path(path));
    return image_json(uri);
}

CommandResult read_layout_fg_path_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(uri, read_layout_fg_path(path));
    return image_json(uri);
}

CommandResult read_layout_sibling_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(uri, read_layout_sibling(path, name));
    return image_json(uri);
}

CommandResult read_layout_bg_command(const Args& args, CommandContext&) {
    KALEMO_TRY(folder, args.string("folder"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(uri, read_layout_bg(folder, name));
    return image_json(uri);
}

CommandResult scan_layout_pack_command(const Args& args, CommandContext&) {
    KALEMO_TRY(folder, args.string("folder"));
    KALEMO_TRY(count, scan_layout_pack(folder));
    return JsonText(Json(count));
}

CommandResult delete_pack_item_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(count, delete_pack_item(path));
    return JsonText(Json(count));
}

}  // namespace

void register_layouts_commands(CommandTable& table) {
    table.add(command("scan_layout_library", scan_layout_library_command));
    table.add(command("read_layout_json", read_layout_json_command));
    table.add(command("read_layout_bg_path", read_layout_bg_path_command));
    table.add(command("read_layout_fg_path", read_layout_fg_path_command));
    table.add(command("read_layout_sibling", read_layout_sibling_command));
    table.add(command("read_layout_bg", read_layout_bg_command));
    table.add(command("scan_layout_pack", scan_layout_pack_command));
    table.add(command("delete_pack_item", delete_pack_item_command));
}

}  // namespace kalemo
