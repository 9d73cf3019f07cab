/*
 * Lets the page hand over dropped files as base64 text and get back the paths of the copies in the
 * staging folder, in the order of the input.
 */
#include "dropfiles/commands.hpp"

#include <fmt/format.h>

#include <cctype>

#include "dropfiles/staging.hpp"
#include "lib/encoding.hpp"
#include "lib/records.hpp"
#include "lib/try.hpp"
#include "lib/message_text.hpp"

namespace kalemo {

namespace {

// The result is a view into `text`. The casts matter: isspace is undefined for negative char
// values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Files are handled one by one, and the first failure ends the call. Files staged before it stay
// on disk, though their paths are not returned.
CommandResult stage_dropped(const Args& args, CommandContext&) {
    KALEMO_TRY(files, args.records<DroppedFile>("files"));
    KALEMO_TRY(dir, dropfiles::ensure_staging_dir());
    Json staged = Json::array();
    for (const auto& file : files) {
        auto bytes = base64_decode(trimmed(file.data));
        if (!bytes) return std::unexpected(fmt::format("Invalid base64 data in {}", clip_for_message(file.name)));
        KALEMO_TRY(path, dropfiles::stage_bytes(dir, file.name, *bytes));
        staged.push_back(path.string());
    }
    return JsonText(staged);
}

}  // namespace

void register_dropfiles_commands(CommandTable& table) { table.add(command("stage_dropped", stage_dropped)); }

}  // namespace kalemo
