#include "app/setup.hpp"

namespace kalemo::app {

void setup_app(shell::Shell&) {
    // The photo-record cache, the template store and the drop bridge are
    // prepared here as their modules join the program.
}

}  // namespace kalemo::app
