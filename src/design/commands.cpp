/*
 * Connects the design commands to the code that writes, reads and lists design files. The handlers
 * take their arguments, fetch the design key from the configuration folder, do the work and return
 * the result as JSON text.
 */
#include "design/commands.hpp"

#include "design/design_files.hpp"
#include "design/key.hpp"
#include "design/library.hpp"
#include "lib/paths.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"

namespace kalemo {

namespace {

using namespace kalemo::design;

CommandResult write_design_file_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(kind, args.string("kind"));
    KALEMO_TRY(json, args.string("json"));
    // Without a thumbnail, or with an empty one, the design is written with a thumbnail length of
    // 0.
    KALEMO_TRY(thumb, args.optional_string("thumbB64"));
    KALEMO_TRY(key, design_key(config_dir()));
    // The returned path can differ from the given name: forbidden characters become "_", and a
    // taken name gets a number, as in "name (2)".
    KALEMO_TRY(path, write_design_file({dir, name, kind, json, thumb}, key));
    return JsonText(Json(path));
}

CommandResult read_design_file_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    // Must be the key the file was written with, or its tag will not match; plain JSON files open
    // with any key.
    KALEMO_TRY(key, design_key(config_dir()));
    KALEMO_TRY(text, read_design_file(path, key));
    return JsonText(Json(text));
}

CommandResult scan_design_library_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    // The grant is checked before the folder is scanned.
    KALEMO_TRY_VOID(require_granted_root(root));
    KALEMO_TRY(key, design_key(config_dir()));
    KALEMO_TRY(entries, scan_design_library(root, design_thumbs_dir(), key));
    serve_root(root);  // its designs may be deleted later
    return to_json_text(entries);
}

}  // namespace

void register_design_commands(CommandTable& table) {
    table.add(command("write_design_file", write_design_file_command));
    table.add(command("read_design_file", read_design_file_command));
    table.add(command("scan_design_library", scan_design_library_command));
}

}  // namespace kalemo
