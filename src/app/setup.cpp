#include "app/setup.hpp"

#include "import/photo_record.hpp"
#include "kho/store.hpp"
#include "lib/paths.hpp"

namespace kalemo::app {

void setup_app(shell::Shell&) {
    // Without a data folder imports go on without the record cache.
    if (auto data = local_data_dir()) import::init_photo_thumbs_dir(*data / "photo-thumbs");
    kho::init_kho_store();
    // The drop bridge is prepared here once its module joins the program.
}

}  // namespace kalemo::app
