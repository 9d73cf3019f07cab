#pragma once
#include "shell/shell.hpp"

namespace kalemo::app {

// Prepares what commands need from the first call on. Never fails the start:
// a part that cannot be prepared is left out.
void setup_app(shell::Shell& shell);

}  // namespace kalemo::app
