#pragma once
// The pack folders' commands: local_pack_version, delete_pack_cache, pack_release_url, sync_pack.

#include "lib/command.hpp"

namespace kalemo::packsync {
void register_packsync_commands(kalemo::CommandTable& table);
}  // namespace kalemo::packsync

namespace kalemo {
using packsync::register_packsync_commands;
}
