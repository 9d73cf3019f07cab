#include "import/commands.hpp"

#include <filesystem>

#include "import/images.hpp"
#include "import/import_batch.hpp"
#include "import/photo_record.hpp"
#include "lib/process_state.hpp"
#include "lib/record_codec.hpp"
#include "lib/message_text.hpp"

namespace kalemo::import {

namespace {

CommandResult data_uri_answer(std::expected<std::string, std::string> uri) {
    if (!uri) return std::unexpected(std::move(uri.error()));
    return JsonText(Json(std::move(*uri)));
}

CommandResult import_files(const Args& args, CommandContext&) {
    const std::uint64_t generation = import_generation().load();
    KALEMO_TRY(paths, args.strings("paths"));
    KALEMO_TRY(channel, args.channel("onEvent"));
    std::erase_if(paths, [](const std::string& p) { return !is_image_ext(p); });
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
    auto paths = collect_image_files(path, [&] { return import_generation().load() == generation; });
    run_import_batch(paths, *channel, generation);
    return JsonText::null();
}

CommandResult list_image_files_command(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    return JsonText(Json(list_image_files(path)));
}

CommandResult reload_image(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(record, build_image_meta(path));
    return to_json_text(record);
}

CommandResult path_ids(const Args& args, CommandContext&) {
    KALEMO_TRY(paths, args.strings("paths"));
    return JsonText(Json(path_ids_of(paths)));
}

CommandResult display_image(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    return data_uri_answer(get_display_image(path));
}

CommandResult export_image(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(max_px, args.optional_u32("maxPx"));
    return data_uri_answer(get_export_image(path, max_px));
}

CommandResult release_export_cache(const Args&, CommandContext&) { return JsonText(Json(clear_export_cache())); }

}  // namespace

void register_import_commands(CommandTable& table) {
    table.add(command("import_files", import_files));
    table.add(command("import_folder", import_folder));
    table.add(command("list_image_files", list_image_files_command));
    table.add(command("reload_image", reload_image));
    table.add(command("path_ids", path_ids));
    table.add(command("get_display_image", display_image));
    table.add(command("get_export_image", export_image));
    table.add(command("release_export_cache", release_export_cache));
}

}  // namespace kalemo::import
