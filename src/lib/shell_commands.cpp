#include "lib/shell_commands.hpp"

#include "lib/json_writer.hpp"
#include "lib/record_codec.hpp"
#include "lib/shell_ops.hpp"

namespace kalemo {

namespace {

CommandResult done(std::expected<void, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return JsonText::null();
}

CommandResult open_folder(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    return done(open_folder_in_explorer(path, *shell_launcher()));
}

CommandResult reveal_in_folder(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    return done(reveal_in_explorer(path, *shell_launcher()));
}

CommandResult open_in_editor(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    return done(open_in_image_editor(path, *shell_launcher()));
}

CommandResult copy_files(const Args& args, CommandContext&) {
    KALEMO_TRY(pairs, args.string_pairs("pairs"));
    return to_json_text(copy_file_pairs(pairs));
}

CommandResult file_mtime_ms(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(millis, file_mtime_millis(path));
    return JsonText::raw(shortest_text(millis));
}

}  // namespace

void register_shell_commands(CommandTable& table) {
    table.add(command("open_folder", open_folder));
    table.add(command("reveal_in_folder", reveal_in_folder));
    table.add(command("open_in_editor", open_in_editor));
    table.add(command("copy_files", copy_files));
    table.add(command("file_mtime_ms", file_mtime_ms));
}

}  // namespace kalemo
