/*
 * Answers the two cache commands by joining the disk caches with the in-memory export cache. Both
 * return the same record, holding what is cached or what was freed.
 */
#include "cache/commands.hpp"

#include "cache/cache_usage.hpp"
#include "import/images.hpp"
#include "lib/record_codec.hpp"

namespace kalemo::cache {

namespace {

CommandResult cache_info(const Args&, CommandContext&) {
    CacheInfo info = cache_thumb_dirs(default_cache_folders(), false);
    // Only the bytes grow; the file count stays that of the disk entries.
    info.bytes += import::export_cache_bytes();
    return to_json_text(info);
}

CommandResult clear_cache(const Args&, CommandContext&) {
    // The in-memory export images go first, under their own lock.
    const std::uint64_t freed = import::clear_export_cache();
    CacheInfo info = cache_thumb_dirs(default_cache_folders(), true);
    info.bytes += freed;
    return to_json_text(info);
}

}  // namespace

void register_cache_commands(CommandTable& table) {
    table.add(command("cache_info", cache_info));
    table.add(command("clear_cache", clear_cache));
}

}  // namespace kalemo::cache
