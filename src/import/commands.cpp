/*
 * Binds the page's import and image commands to the functions that do the work: a handler reads
 * its arguments by name, makes one or two calls and wraps the result as the answer. The two batch
 * imports hand their channel to the batch and answer null themselves. They are cancelled through a
 * shared generation counter, whose value they note on entry and pass along.
 */
#include "import/commands.hpp"

#include <filesystem>

#include "import/images.hpp"
#include "import/import_batch.hpp"
#include "import/photo_record.hpp"
#include "lib/file_types.hpp"
#include "lib/process_state.hpp"
#include "lib/record_codec.hpp"
#include "lib/message_text.hpp"

namespace kalemo::import {

namespace {

CommandResult import_files(const Args& args, CommandContext&) {
    // Read before the arguments, so that a cancel arriving from here on already makes this number
    // stale.
    const std::uint64_t generation = import_generation().load();
    KALEMO_TRY(paths, args.strings("paths"));
    KALEMO_TRY(channel, args.channel("onEvent"));
    // Paths with other extensions are dropped without an error; the batch runs even if none is
    // left.
    std::erase_if(paths, [](const std::string& p) { return !has_extension_in(p, import_image_extensions); });
    run_import_batch(paths, *channel, generation);
    return JsonText::null();
}

CommandResult import_folder(const Args& args, CommandContext&) {
    const std::uint64_t generation = import_generation().load();
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(channel, args.channel("onEvent"));
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return std::unexpected("Không phải thư mục: " + clip_for_message(path));
    // The callback turns false once the generation has moved on, which lets a cancel reach the
    // listing of a large tree before the batch begins.
    auto paths = collect_image_files(path, [&] { return import_generation().load() == generation; });
    run_import_batch(paths, *channel, generation);
    return JsonText::null();
}

CommandResult path_ids(const Args& args, CommandContext&) {
    KALEMO_TRY(paths, args.strings("paths"));
    return answer_of(path_ids_of(paths));
}

CommandResult export_image(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    // `maxPx` may be left out; the missing value is passed on as it is.
    KALEMO_TRY(max_px, args.optional_u32("maxPx"));
    return answer_of(get_export_image(path, max_px));
}

CommandResult release_images(const Args& args, CommandContext&) {
    KALEMO_TRY(paths, args.strings("paths"));
    return answer_of(release_export_images(paths));
}

}  // namespace

// Commands taking at most one string go through `string_args_command`; those with a list, a number
// or a channel have a handler above. The names on the left are the ones callers use and can differ
// from the function's: `reload_image` runs `build_image_meta`.
void register_import_commands(CommandTable& table) {
    add_commands(table, {
                            {"import_files", import_files},
                            {"import_folder", import_folder},
                            {"list_image_files", string_args_command(list_image_files, "path")},
                            {"reload_image", string_args_command(build_image_meta, "path")},
                            {"path_ids", path_ids},
                            {"get_display_image", string_args_command(get_display_image, "path")},
                            {"get_export_image", export_image},
                            {"release_export_cache", string_args_command(clear_export_cache)},
                            {"release_export_images", release_images},
                        });
}

}  // namespace kalemo::import
