#include "psd/commands.hpp"

#include "lib/paths.hpp"
#include "lib/record_codec.hpp"
#include "lib/settings_file.hpp"
#include "psd/extract.hpp"
#include "psd/template_builder.hpp"
#include "psd/rebuild_runner.hpp"
#include "lib/try.hpp"

namespace kalemo {

namespace {

CommandResult psd_extract_layers(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(out_dir, args.string("outDir"));
    KALEMO_TRY(extracted, psd::extract_psd_layers(path, out_dir));
    return to_json_text(extracted);
}

CommandResult import_psd_layout(const Args& args, CommandContext&) {
    KALEMO_TRY(psd, args.string("psd"));
    KALEMO_TRY(out_dir, args.string("outDir"));
    KALEMO_TRY(id, args.string("id"));
    KALEMO_TRY(slots, psd::build_layout_from_psd(psd, out_dir, id));
    return JsonText(Json(slots));
}

// The builder folder is the one the settings file names (builder_dir_setting): a folder the
// page names could hold a script the page itself wrote there.

CommandResult resource_builder_ok(const Args& args, CommandContext&) {
    KALEMO_TRY_VOID(args.string("builderDir"));  // kept for the call's shape; the setting decides
    return Json(psd::builder_script_exists(builder_dir_setting()));
}

CommandResult rebuild_pack_item(const Args& args, CommandContext&) {
    KALEMO_TRY_VOID(args.string("builderDir"));  // kept for the call's shape; the setting decides
    std::string builder_dir = builder_dir_setting();
    KALEMO_TRY(kind, args.string("kind"));
    KALEMO_TRY(psd, args.string("psd"));
    KALEMO_TRY(out_dir, args.string("outDir"));
    KALEMO_TRY(id, args.string("id"));
    const psd::RebuildJob job{std::move(builder_dir), std::move(kind), std::move(psd), std::move(out_dir),
                              std::move(id)};
    KALEMO_TRY(line, psd::run_rebuild_tool(job));
    return Json(line);
}

}  // namespace

void register_psd_commands(CommandTable& table) {
    table.add(command("import_psd_layout", import_psd_layout));
    table.add(command("psd_extract_layers", psd_extract_layers));
    table.add(command("rebuild_pack_item", rebuild_pack_item));
    table.add(command("resource_builder_ok", resource_builder_ok));
}

}  // namespace kalemo
