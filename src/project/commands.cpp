/*
 * Adapts the project file functions to named commands: each handler unpacks its arguments, calls
 * one function and returns JSON text or the first error.
 */
#include "project/commands.hpp"

#include "lib/process_state.hpp"
#include "project/project_files.hpp"

namespace kalemo::project {

namespace {

CommandResult open_project(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(text, open_project_file(path));
    // The album goes back as one JSON string, not a parsed object, so its exact text, trailing
    // spaces included, survives.
    return JsonText(Json(std::move(text)));
}

CommandResult save_project(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    // Both arguments are checked before the disk is touched.
    KALEMO_TRY(content, args.string("content"));
    KALEMO_TRY_VOID(save_project_file(path, content));
    return JsonText::null();
}

CommandResult startup_file(const Args&, CommandContext&) {
    auto found = find_startup_project(command_line());
    // No matching argument is a normal start, answered with null, not an error.
    return found ? JsonText(Json(*found)) : JsonText::null();
}

}  // namespace

void register_project_commands(CommandTable& table) {
    table.add(command("open_project", open_project));
    table.add(command("save_project", save_project));
    table.add(command("startup_file", startup_file));
}

}  // namespace kalemo::project
