#include "app/setup.hpp"

#include "import/photo_record.hpp"
#include "lib/paths.hpp"

namespace kalemo::app {

void setup_app(shell::Shell&) {
    // The template store and the drop bridge are prepared here as their
    // modules join the program.
    if (auto data = local_data_dir()) import::init_photo_thumbs_dir(*data / "photo-thumbs");
}

}  // namespace kalemo::app
