#include "packsync/commands.hpp"

#include "lib/paths.hpp"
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

// Read at each call: the settings file may be edited while the program runs.
CommandResult pack_release_url_command(const Args& args, CommandContext&) {
    KALEMO_TRY(kind, args.string("kind"));
    KALEMO_TRY(link, pack_release_url(kind, config_dir()));
    return JsonText(link ? Json(*link) : Json(nullptr));
}

}  // namespace

void register_packsync_commands(CommandTable& table) {
    table.add(command("local_pack_version", local_pack_version_command));
    table.add(command("delete_pack_cache", delete_pack_cache_command));
    table.add(command("pack_release_url", pack_release_url_command));
}

}  // namespace kalemo::packsync
