/*
 * Turns the page's export requests into calls on the export writers, reading a command's arguments
 * before any file is touched, so a bad one ends it early. A spread's pixels are claimed from the
 * uploads by id and handed on as views, with one column range for each file to write. The PDF is
 * built from JPEG files already in the folder, so the spreads must be written before it and the
 * parts discarded after it.
 */
#include "export/commands.hpp"

#include <algorithm>

#include "export/print_files.hpp"
#include "export/writes.hpp"
#include "lib/uploads.hpp"

namespace kalemo {

namespace {

// The answer is the path really written, which differs from the requested name when that is taken:
// a second Hoa.png comes back as Hoa (2).png.
CommandResult write_user_element_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(b64, args.string("b64"));
    KALEMO_TRY(path, exporting::write_user_element(dir, name, b64));
    return JsonText(Json(path));
}

// The spread's pixels arrive beforehand as uploads on the page's scheme, pieces of whole rows
// in order; `names` is one file for the whole spread or two for its left and right page, split
// at half its width.
CommandResult write_export_spread_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(ids, args.strings("pixels"));
    KALEMO_TRY(width, args.u32("width"));
    KALEMO_TRY(height, args.u32("height"));
    KALEMO_TRY(dpi, args.number("dpi"));
    KALEMO_TRY(quality, args.u32("quality"));
    KALEMO_TRY(names, args.strings("names"));
    if (names.empty() || names.size() > 2) return std::unexpected(args.invalid("names", "cần một hoặc hai tên"));
    // Every piece is taken, so none stays held when one is missing.
    std::vector<uploads::Bytes> pieces;
    bool missing = ids.empty();
    for (const std::string& id : ids) {
        auto piece = uploads::take(id);
        missing = missing || !piece;
        if (piece) pieces.push_back(std::move(*piece));
    }
    if (missing) return std::unexpected(std::string("Không nhận được ảnh của trang in"));
    exporting::SpreadPixels pixels{{}, width, height};
    // These are views into `pieces`, which must stay alive and unchanged until the write returns.
    for (const uploads::Bytes& piece : pieces) pixels.rgba.emplace_back(piece);
    std::vector<exporting::SpreadFile> files;
    if (names.size() == 1) {
        files.push_back({names[0], 0, width});
    } else {
        // An odd width gives its extra column to the right page: 4001 splits into 2000 columns
        // from 0 and 2001 from 2000. A width of 1 leaves the left page empty, which the writer
        // refuses.
        const std::uint32_t half = width / 2;
        files.push_back({names[0], 0, half});
        files.push_back({names[1], half, width - half});
    }
    // Clamped while still unsigned, so a huge value becomes 100 and not a negative int.
    const int q = static_cast<int>(std::clamp<std::uint32_t>(quality, 1, 100));
    KALEMO_TRY(answer, exporting::write_spread_jpegs(dir, pixels, files, {q, dpi}));
    return JsonText(Json(answer));
}

// `pages` names JPEG files in `dir`, one PDF page each in the given order. Pixels over dpi set the
// page size: 3000 pixels at 300 dpi make 720 points.
CommandResult write_export_pdf_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(name, args.string("name"));
    KALEMO_TRY(pages, args.strings("pages"));
    KALEMO_TRY(dpi, args.number("dpi"));
    KALEMO_TRY(bleed_px, args.number("bleedPx"));
    KALEMO_TRY(answer, exporting::write_print_pdf(dir, name, pages, {dpi, bleed_px}));
    return JsonText(Json(answer));
}

CommandResult discard_export_parts_command(const Args& args, CommandContext&) {
    KALEMO_TRY(dir, args.string("dir"));
    KALEMO_TRY(names, args.strings("names"));
    exporting::remove_print_parts(dir, names);
    return JsonText(Json(nullptr));
}

}  // namespace

void register_export_commands(CommandTable& table) {
    table.add(command("discard_export_parts", discard_export_parts_command));
    table.add(command("write_export_pdf", write_export_pdf_command));
    table.add(command("write_export_spread", write_export_spread_command));
    table.add(command("write_user_element", write_user_element_command));
}

}  // namespace kalemo
