/*
 * Registers the layout commands and connects their arguments to the functions that scan, read and
 * delete. Listing a library comes first: a successful scan serves its root, and deletion accepts
 * only items under a served root. The three image reads that may need the store get it from an
 * accessor and answer through a callback instead of a return value.
 */
#include "layouts/commands.hpp"

#include "kho/store.hpp"
#include "layouts/delete_item.hpp"
#include "layouts/reads.hpp"
#include "layouts/scan.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"

namespace kalemo {

void register_layouts_commands(CommandTable& table, std::function<kho::KhoStore*()> store) {
    using namespace kalemo::layouts;
    add_commands(table, {
                            {"scan_layout_library",
                             string_args_command(
                                 [](const std::string& root) -> std::expected<std::vector<LayoutEntry>, std::string> {
                                     // A root without a grant ends the command here with the
                                     // error, so it is neither scanned nor served.
                                     KALEMO_TRY_VOID(require_granted_root(root));
                                     auto entries = scan_layout_folder(root);
                                     // Its items may be deleted later.
                                     if (entries) serve_root(root);
                                     return entries;
                                 },
                                 "root")},
                            {"read_layout_json", string_args_command(read_layout_json, "path")},
                            {"read_layout_bg", string_args_command(read_layout_bg, "folder", "name")},
                            {"scan_layout_pack", string_args_command(scan_layout_pack, "folder")},
                            {"delete_pack_item", string_args_command(delete_pack_item, "path")},
                        });
    // Store-backed reads: they answer once the item is in, holding no pool thread meanwhile.
    auto on_store = [store](auto read) { return [store, read](const auto&... args) { read(store(), args...); }; };
    // The accessor runs when the command is called, not at registration, so each read gets the
    // store current at that moment.
    table.add(
        command("read_layout_bg_path", string_args_later_command<ImageAnswer>(on_store(read_layout_bg_path), "path")));
    table.add(
        command("read_layout_fg_path", string_args_later_command<ImageAnswer>(on_store(read_layout_fg_path), "path")));
    table.add(command("read_layout_sibling",
                      string_args_later_command<ImageAnswer>(on_store(read_layout_sibling), "path", "name")));
}

void register_layouts_commands(CommandTable& table) {
    // Wrapped in a lambda so that kho_store() is not called while the table is being filled.
    register_layouts_commands(table, [] { return kho::kho_store(); });
}

}  // namespace kalemo
