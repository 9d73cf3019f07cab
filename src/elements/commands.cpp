/*
 * Adds the two element commands to a command table. One lists the elements under a granted root,
 * the other reads one image through the store an accessor gives and answers later through a
 * callback.
 */
#include "elements/commands.hpp"

#include "elements/scan.hpp"
#include "kho/store.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"
#include "psd/thumbnail.hpp"

namespace kalemo::elements {

namespace {

CommandResult scan_element_folder_command(const Args& args, CommandContext&) {
    KALEMO_TRY(root, args.string("root"));
    KALEMO_TRY(prefix, args.optional_string("prefix"));
    // The grant is checked before the scan touches the disk; the root is served only once the scan
    // has succeeded.
    KALEMO_TRY_VOID(require_granted_root(root));
    KALEMO_TRY(entries, scan_element_folder(root, prefix, psd::psd_thumbs_dir()));
    serve_root(root);  // its items may be deleted later
    return to_json_text(entries);
}

}  // namespace

void register_elements_commands(CommandTable& table, std::function<kho::KhoStore*()> store) {
    table.add(command("scan_element_folder", scan_element_folder_command));
    table.add(
        command("read_element_image", string_args_later_command<ElementImage>(
                                          [store](const std::string& path, std::function<void(ElementImage)> done) {
                                              // The store is asked for at each call, so one that
                                              // opens after registration is still used.
                                              read_element_image(store(), path, std::move(done));
                                          },
                                          "path")));
}

void register_elements_commands(CommandTable& table) {
    register_elements_commands(table, [] { return kho::kho_store(); });
}

}  // namespace kalemo::elements
