#include "psd/commands.hpp"

#include "lib/record_codec.hpp"
#include "psd/extract.hpp"
#include "psd/template_builder.hpp"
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

}  // namespace

void register_psd_commands(CommandTable& table) {
    table.add(command("import_psd_layout", import_psd_layout));
    table.add(command("psd_extract_layers", psd_extract_layers));
}

}  // namespace kalemo
