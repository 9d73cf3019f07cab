#include "layouts/commands.hpp"

#include "layouts/delete_item.hpp"
#include "layouts/reads.hpp"
#include "layouts/scan.hpp"
#include "lib/served_roots.hpp"

namespace kalemo {

void register_layouts_commands(CommandTable& table) {
    using namespace kalemo::layouts;
    add_commands(table, {
                            {"scan_layout_library", string_args_command(
                                                        [](const std::string& root) {
                                                            auto entries = scan_layout_folder(root);
                                                            // Its items may be deleted later.
                                                            if (entries) serve_root(root);
                                                            return entries;
                                                        },
                                                        "root")},
                            {"read_layout_json", string_args_command(read_layout_json, "path")},
                            {"read_layout_bg_path", string_args_command(read_layout_bg_path, "path")},
                            {"read_layout_fg_path", string_args_command(read_layout_fg_path, "path")},
                            {"read_layout_sibling", string_args_command(read_layout_sibling, "path", "name")},
                            {"read_layout_bg", string_args_command(read_layout_bg, "folder", "name")},
                            {"scan_layout_pack", string_args_command(scan_layout_pack, "folder")},
                            {"delete_pack_item", string_args_command(delete_pack_item, "path")},
                        });
}

}  // namespace kalemo
