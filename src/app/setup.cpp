#include "app/setup.hpp"

#include "dropfiles/bridge.hpp"
#include "kho/store.hpp"

namespace kalemo::app {

void setup_app(shell::Shell& shell) {
    // The photo-record cache is prepared here as its module joins the program.
    kho::init_kho_store();
    dropfiles::install_drop_bridge({
        .on_page_message = [&shell](auto handler) { shell.set_page_message_handler(std::move(handler)); },
        .latest_drop_paths = [&shell] { return shell.latest_drop_paths(); },
        .emit = [&shell](std::string_view event, JsonText payload) { shell.emit(event, std::move(payload)); },
    });
}

}  // namespace kalemo::app
