/*
 * Binds command names to file and desktop operations: handlers take their arguments from the call,
 * run the operation and wrap its outcome as a command result.
 */
#include "lib/shell_commands.hpp"

#include "lib/json_writer.hpp"
#include "lib/record_codec.hpp"
#include "lib/shell_ops.hpp"

namespace kalemo {

namespace {

CommandResult copy_files(const Args& args, CommandContext&) {
    KALEMO_TRY(pairs, args.string_pairs("pairs"));
    return to_json_text(copy_file_pairs(pairs));
}

CommandResult file_mtime_ms(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(millis, file_mtime_millis(path));
    // The number's text is already valid JSON, so it goes out raw, without quotes.
    return JsonText::raw(shortest_text(millis));
}

// The launcher is looked up at each call: tests put a recording one in its place.
template <auto Operation>
Handler on_path() {
    // Operation is a template argument, so the lambda captures nothing and each operation gets its
    // own handler.
    return string_args_command([](const std::string& path) { return Operation(path, *shell_launcher()); }, "path");
}

}  // namespace

void register_shell_commands(CommandTable& table) {
    // The first three share on_path because they take a single path; copy_files needs a list of
    // pairs and file_mtime_ms returns a number, so they have their own handlers.
    add_commands(table, {
                            {"open_folder", on_path<open_folder_in_explorer>()},
                            {"reveal_in_folder", on_path<reveal_in_explorer>()},
                            {"open_in_editor", on_path<open_in_image_editor>()},
                            {"copy_files", copy_files},
                            {"file_mtime_ms", file_mtime_ms},
                        });
}

}  // namespace kalemo
