#include "psd/commands.hpp"

#include "lib/record_codec.hpp"
#include "psd/extract.hpp"

namespace kalemo {

namespace {

CommandResult psd_extract_layers(const Args& args, CommandContext&) {
    KALEMO_TRY(path, args.string("path"));
    KALEMO_TRY(out_dir, args.string("outDir"));
    auto extracted = psd::extract_psd_layers(path, out_dir);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    return to_json_text(*extracted);
}

}  // namespace

void register_psd_commands(CommandTable& table) { table.add(command("psd_extract_layers", psd_extract_layers)); }

}  // namespace kalemo
