/*
 * Registers three commands over the typo scanner and readers. A successful library scan marks its
 * root as served, and the two reading commands accept only paths under a served root, so a root
 * has to be served, here or elsewhere, before its typos can be loaded.
 */
#include "typos/commands.hpp"

#include "kho/store.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"
#include "typos/scan.hpp"

namespace kalemo::typos {

namespace {

CommandResult scan_typo_library_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    // Checked before the folder is touched: an ungranted root is neither listed nor served.
    KALEMO_TRY_VOID(require_granted_root(root));
    // This presence test accepts only files on disk, so an optional image that is absent gets no
    // path.
    KALEMO_TRY(scan, scan_typo_folder(root, is_existing_file));
    serve_root(root);  // its items may be deleted later
    return to_json_text(scan.entries);
}

CommandResult load_typo_folder_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(decos, load_typo_folder(path));
    return to_json_text(decos);
}

}  // namespace

void register_typos_commands(CommandTable& table, std::function<kho::KhoStore*()> store) {
    table.add(command("scan_typo_library", scan_typo_library_command));
    table.add(command("read_typo_deco", string_args_later_command<TypoImage>(
                                            [store](const std::string& path, std::function<void(TypoImage)> done) {
                                                read_typo_deco(store(), path, std::move(done));
                                            },
                                            "path")));
    table.add(command("load_typo_folder", load_typo_folder_command));
}

void register_typos_commands(CommandTable& table) {
    register_typos_commands(table, [] { return kho::kho_store(); });
}

}  // namespace kalemo::typos
