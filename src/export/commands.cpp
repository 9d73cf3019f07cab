#include "export/commands.hpp"

#include "export/writes.hpp"

namespace kalemo {

namespace {

CommandResult write_export_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(files, args.records<ExportFile>("files"));
    KALEMO_TRY(answer, exporting::write_export(dir, files));
    return JsonText(Json(answer));
}

CommandResult write_user_element_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(b64, args.string("b64"));
    KALEMO_TRY(path, exporting::write_user_element(dir, name, b64));
    return JsonText(Json(path));
}

}  // namespace

void register_export_commands(CommandTable& table) {
    table.add(command("write_export", write_export_command));
    table.add(command("write_user_element", write_user_element_command));
}

}  // namespace kalemo
