#include "packsync/commands.hpp"

#include "packsync/packs.hpp"

namespace kalemo::packsync {

namespace {

CommandResult local_pack_version_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dest, args.string("dest"));
    KALEMO_TRY(version, local_pack_version(dest));
    return JsonText(Json(version));
}

CommandResult delete_pack_cache_command(const Args& args, CommandContext&) {
    KALEMO_TRY(paths, args.strings("paths"));
    return JsonText(Json(delete_pack_cache(paths, packs_root())));
}

}  // namespace

void register_packsync_commands(CommandTable& table) {
    table.add(command("local_pack_version", local_pack_version_command));
    table.add(command("delete_pack_cache", delete_pack_cache_command));
}

}  // namespace kalemo::packsync
