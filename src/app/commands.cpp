/*
 * Fills the one table through which the page's calls find their handlers by name. Two small
 * handlers are defined here; the other commands come from register functions that each get the
 * same table. At start-up the table is filled before the dispatcher is built on it and the window
 * runs.
 */
#include "app/commands.hpp"

#include "cache/commands.hpp"
#include "design/commands.hpp"
#include "dropfiles/commands.hpp"
#include "elements/commands.hpp"
#include "export/commands.hpp"
#include "fonts/commands.hpp"
#include "import/commands.hpp"
#include "kho/commands.hpp"
#include "kho_listings/listings.hpp"
#include "layouts/commands.hpp"
#include "lib/process_state.hpp"
#include "lib/shell_commands.hpp"
#include "packsync/commands.hpp"
#include "project/commands.hpp"
#include "psd/commands.hpp"
#include "typos/commands.hpp"

namespace kalemo::app {

namespace {

CommandResult update_recent_menu(const Args& args, CommandContext&) {
    // There is no native menu: the list is read for its shape and dropped.
    KALEMO_TRY(recents, args.string_pairs("recents"));
    (void)recents;
    return JsonText::null();
}

// Doesn't wait for an import to end: it moves the shared counter on and answers at once, so a
// running import may still finish its current photo.
CommandResult cancel_import(const Args&, CommandContext&) {
    // The same step `run_app` takes once the window is gone.
    import_generation().fetch_add(1);
    return JsonText::null();
}

}  // namespace

// The test fixture fills its table here too, so a group dropped from this list goes missing in
// both.
void register_all_commands(CommandTable& table) {
    table.add(command("update_recent_menu", update_recent_menu));
    table.add(command("cancel_import", cancel_import));
    register_shell_commands(table);
    import::register_import_commands(table);
    cache::register_cache_commands(table);
    project::register_project_commands(table);
    register_layouts_commands(table);
    register_design_commands(table);
    register_export_commands(table);
    register_kho_commands(table);
    register_kho_listing_commands(table);
    register_typos_commands(table);
    register_elements_commands(table);
    register_packsync_commands(table);
    register_psd_commands(table);
    register_dropfiles_commands(table);
    fonts::register_fonts_commands(table);
}

}  // namespace kalemo::app
