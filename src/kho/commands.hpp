#pragma once
// The store's commands: kho_local, kho_set_legacy, kho_sync, kho_ensure,
// kho_font_catalog, kho_font_data.

#include <functional>

#include "lib/command.hpp"

namespace kalemo::kho {
class KhoStore;

// On the process-wide store (init_kho_store).
void register_kho_commands(kalemo::CommandTable& table);
// On the store the accessor gives at each call (nullptr: not set up); for tests.
void register_kho_commands(kalemo::CommandTable& table, std::function<KhoStore*()> store);

}  // namespace kalemo::kho

namespace kalemo {
using kho::register_kho_commands;
}
