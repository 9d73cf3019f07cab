#include "packsync/commands.hpp"

#include <system_error>

#include "lib/own_thread.hpp"
#include "lib/paths.hpp"
#include "packsync/packs.hpp"
#include "packsync/sync.hpp"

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

void send(const ChannelPtr& channel, const PackSyncEvent& event) {
    // The page may have dropped the channel; progress is best effort.
    try {
        channel->send(JsonText::raw(to_json(event)));
    } catch (...) {}
}

// A sync waits on the network for minutes at worst: on a thread of its own, holding no pool thread.
void sync_pack_command(const Args& args, CommandContext&, Answer answer) {
    auto release_url = args.string("releaseUrl");
    if (!release_url) return answer(std::unexpected(release_url.error()));
    auto dest = args.string("dest");
    if (!dest) return answer(std::unexpected(dest.error()));
    auto channel = args.channel("onEvent");
    if (!channel) return answer(std::unexpected(channel.error()));
    try {
        start_own_thread([release_url = std::move(*release_url), dest = std::move(*dest), channel = *channel, answer] {
            auto kind =
                sync_pack(release_url, dest, packs_root(), [&](const PackSyncEvent& event) { send(channel, event); });
            answer(kind ? CommandResult(JsonText(Json(*kind))) : std::unexpected(kind.error()));
        });
    } catch (const std::system_error& e) {
        answer(std::unexpected(std::string(e.what())));
    }
}

}  // namespace

void register_packsync_commands(CommandTable& table) {
    table.add(command("local_pack_version", local_pack_version_command));
    table.add(command("delete_pack_cache", delete_pack_cache_command));
    table.add(command("pack_release_url", pack_release_url_command));
    table.add(command("sync_pack", LaterHandler(sync_pack_command)));
}

}  // namespace kalemo::packsync
