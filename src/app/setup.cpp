#include "app/setup.hpp"

#include "kho/store.hpp"

namespace kalemo::app {

void setup_app(shell::Shell&) {
    // The photo-record cache and the drop bridge are prepared here as their
    // modules join the program.
    kho::init_kho_store();
}

}  // namespace kalemo::app
