#include "app/setup.hpp"

#include "app/leftover_sweep.hpp"

#include "dropfiles/bridge.hpp"
#include "import/photo_record.hpp"
#include "kho/store.hpp"
#include "lib/own_thread.hpp"
#include "lib/paths.hpp"

namespace kalemo::app {

void setup_app(shell::Shell& shell) {
    // Without a data folder imports go on without the record cache.
    if (auto data = local_data_dir()) import::init_photo_thumbs_dir(*data / "photo-thumbs");
    kho::init_kho_store();
    // Temporaries of writers killed in an earlier run; off the main thread, as the store's
    // folders may hold many thousands of files. Without a thread they wait for the next write.
    try {
        start_own_thread([] { remove_dead_writers_temporaries(local_data_dir(), private_temp_dir()); });
    } catch (const std::exception&) {}
    dropfiles::install_drop_bridge({
        .on_page_message = [&shell](auto handler) { shell.set_page_message_handler(std::move(handler)); },
        .latest_drop_paths = [&shell] { return shell.take_drop_paths(); },
        .emit = [&shell](std::string_view event, JsonText payload) { shell.emit(event, std::move(payload)); },
    });
}

}  // namespace kalemo::app
