#include "lib/command_list.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "lib/files.hpp"

namespace kalemo {

namespace {

// Argument records shared by several commands.
using T = ArgType;

constexpr std::size_t base64_length(std::uint64_t bytes) { return static_cast<std::size_t>((bytes + 2) / 3 * 4); }

constexpr ArgKey none[] = {{"__none"}};
constexpr std::span<const ArgKey> no_args{none, 0};
constexpr ArgKey path[] = {{"path", T::path}};
constexpr ArgKey path_name[] = {{"path", T::path}, {"name", T::name}};
constexpr ArgKey folder[] = {{"folder", T::path}};
constexpr ArgKey folder_name[] = {{"folder", T::path}, {"name", T::name}};
constexpr ArgKey root[] = {{"root", T::path}};
constexpr ArgKey paths[] = {{"paths", T::paths}};
constexpr ArgKey kind[] = {{"kind", T::text}};

constexpr ArgKey copy_files_args[] = {{"pairs", T::path_pairs}};
constexpr ArgKey dest[] = {{"dest", T::path}};
constexpr ArgKey design_file_args[] = {{"dir", T::path},
                                       {"name", T::name},
                                       {"kind", T::text},
                                       {"json", T::long_text, false, read_limit::design},
                                       {"thumbB64", T::long_text, true, base64_length(read_limit::layout)}};
constexpr ArgKey export_spread_args[] = {{"dir", T::path},   {"pixels", T::texts}, {"width", T::u32},
                                         {"height", T::u32}, {"dpi", T::number},   {"quality", T::u32},
                                         {"names", T::texts}};
constexpr ArgKey export_pdf_args[] = {
    {"dir", T::path}, {"name", T::name}, {"pages", T::texts}, {"dpi", T::number}, {"bleedPx", T::number}};
constexpr ArgKey export_parts_args[] = {{"dir", T::path}, {"names", T::texts}};
constexpr ArgKey user_element_args[] = {
    {"dir", T::path}, {"name", T::name}, {"b64", T::long_text, false, base64_length(read_limit::element)}};
constexpr ArgKey export_image_args[] = {{"path", T::path}, {"maxPx", T::u32, true}};
constexpr ArgKey import_files_args[] = {{"paths", T::paths}, {"onEvent", T::channel}};
constexpr ArgKey import_folder_args[] = {{"path", T::path}, {"onEvent", T::channel}};
constexpr ArgKey import_psd_layout_args[] = {{"psd", T::path}, {"outDir", T::path}, {"id", T::name}};
constexpr ArgKey kho_ensure_args[] = {{"kind", T::text}, {"ids", T::texts}, {"onEvent", T::channel}};
constexpr ArgKey kho_font_data_args[] = {{"file", T::path}};
constexpr ArgKey kho_set_legacy_args[] = {{"kind", T::text}, {"dir", T::path, true}};
constexpr ArgKey psd_extract_args[] = {{"path", T::path}, {"outDir", T::path}};
constexpr ArgKey rebuild_args[] = {
    {"builderDir", T::path}, {"kind", T::text}, {"psd", T::path}, {"outDir", T::path}, {"id", T::name}};
constexpr ArgKey builder_dir[] = {{"builderDir", T::path}};
constexpr ArgKey recent_menu_args[] = {{"recents", T::path_pairs}};
constexpr ArgKey scan_element_args[] = {{"root", T::path}, {"prefix", T::text, true}};
constexpr ArgKey save_project_args[] = {{"path", T::path}, {"content", T::long_text, false, read_limit::project}};
constexpr ArgKey stage_dropped_args[] = {{"files", T::records}};
constexpr ArgKey sync_pack_args[] = {{"releaseUrl", T::text}, {"dest", T::path}, {"onEvent", T::channel}};

using enum RunOn;

// Commands that wait on disks, decoders or the network run off the main thread; the blocking
// pool takes the long file walks, decodes and reads that may wait on a store download.
constexpr auto rows = std::to_array<CommandSpec>({
    {"cache_info", blocking, no_args, "CacheInfo"},
    {"cancel_import", main, no_args, "null"},
    {"clear_cache", blocking, no_args, "CacheInfo"},
    // A packaging copies every photo of the album: off the main thread, the page awaiting it.
    {"copy_files", task, copy_files_args, "[string]"},
    // Removes whole folders below the pack folder; the page awaits it before it goes on.
    {"delete_pack_cache", task, paths, "[string]"},
    {"delete_pack_item", task, path, "u64"},
    {"discard_export_parts", task, export_parts_args, "null"},
    {"file_mtime_ms", main, path, "f64"},
    {"get_display_image", task, path, "string"},
    {"get_export_image", task, export_image_args, "string"},
    {"import_files", task, import_files_args, "null"},
    {"import_folder", task, import_folder_args, "null"},
    // Decodes a whole layered document and writes its template's images.
    {"import_psd_layout", blocking, import_psd_layout_args, "u64"},
    // Its waits (item locks, downloads) hold no pool thread: it answers when the last item is in.
    {"kho_ensure", task, kho_ensure_args, "[EnsureFailure]", false, true},
    {"kho_font_catalog", main, no_args, "{files: [{id}]} | null"},
    // Waits for its item's lock and download on a thread of its own, never on a pool thread.
    {"kho_font_data", task, kho_font_data_args, "string", false, true},
    {"kho_local", main, kind, "KhoLocalStatus"},
    // The store's listings walk its index folder on a thread of their own, holding no pool thread.
    {"kho_scan_elements", task, no_args, "[ElementEntry]", false, true},
    {"kho_scan_layouts", task, no_args, "[LayoutEntry]", false, true},
    {"kho_scan_typos", task, no_args, "[TypoEntry]", false, true},
    {"kho_set_legacy", main, kho_set_legacy_args, "null"},
    // A sync waits on its kind's lock and on the network for minutes at worst: on a thread of
    // its own, so that no pool is held by it.
    {"kho_sync", task, kind, "KhoSyncResult", false, true},
    {"list_image_files", task, path, "[string]"},
    // Reads whole font files, up to tens of megabytes each.
    {"load_fonts", blocking, paths, "[LoadedFont]"},
    {"load_typo_folder", task, path, "[TypoDeco]"},
    {"local_pack_version", task, dest, "string"},
    {"open_folder", main, path, "null"},
    {"open_in_editor", main, path, "null"},
    {"open_project", task, path, "string"},
    {"pack_release_url", main, kind, "string | null"},
    {"path_ids", main, paths, "[string]"},
    {"psd_extract_layers", blocking, psd_extract_args, "OutPsd"},
    {"read_design_file", task, path, "string"},
    // Store element, typo and layout files may be fetched on first read: the disk read runs on
    // the blocking pool, the wait for the item's lock and download holds no pool thread.
    {"read_element_image", blocking, path, "string", false, true},
    {"read_layout_bg", task, folder_name, "string | null"},
    {"read_layout_bg_path", blocking, path, "string | null", false, true},
    {"read_layout_fg_path", blocking, path, "string | null", false, true},
    {"read_layout_json", task, path, "string"},
    {"read_layout_sibling", blocking, path_name, "string | null", false, true},
    {"read_typo_deco", blocking, path, "string | null", false, true},
    // Waits for the pack builder's script, ten minutes at most.
    {"rebuild_pack_item", blocking, rebuild_args, "string"},
    {"release_export_cache", main, no_args, "u64"},
    // Frees tens of megabytes and trims the allocator: not on the thread that draws the window.
    {"release_export_images", task, paths, "u64"},
    {"reload_image", task, path, "ImageMeta"},
    // The file manager is asked over D-Bus and may take seconds to answer (or time out):
    // that wait belongs on the task pool, not on the thread that draws the window.
    {"resource_builder_ok", main, builder_dir, "bool"},
    {"reveal_in_folder", task, path, "null"},
    {"save_project", task, save_project_args, "null", true},
    {"scan_design_library", task, root, "[DesignEntry]"},
    // PSD elements get their thumbnails rendered during the scan.
    {"scan_element_folder", blocking, scan_element_args, "[ElementEntry]"},
    // A walk of the font folders; the fonts it must describe are spread over the data-parallel pool.
    {"scan_font_folder", blocking, path, "[ScannedFont]"},
    {"scan_layout_library", task, root, "[LayoutEntry]"},
    {"scan_layout_pack", task, folder, "u64"},
    {"scan_typo_library", task, root, "[TypoEntry]"},
    {"stage_dropped", task, stage_dropped_args, "[string]"},
    {"startup_file", main, no_args, "string | null"},
    // Waits on the network for minutes at worst: on a thread of its own, holding no pool thread.
    {"sync_pack", task, sync_pack_args, "string", false, true},
    {"update_recent_menu", main, recent_menu_args, "null"},
    // Saves of the user's work: a close waits for them as for an album's save.
    {"write_design_file", task, design_file_args, "string", true},
    // Encodes a spread of up to a few hundred megapixels; assembles a PDF of many such files.
    {"write_export_pdf", blocking, export_pdf_args, "string", true},
    {"write_export_spread", blocking, export_spread_args, "string", true},
    {"write_user_element", task, user_element_args, "string", true},
});

constexpr bool sorted_and_unique() {
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (!(rows[i - 1].name < rows[i].name)) return false;
    return true;
}
static_assert(sorted_and_unique(), "keep the command list sorted by name, each name once");

}  // namespace

std::span<const CommandSpec> command_list() { return rows; }

const CommandSpec* find_command_spec(std::string_view name) {
    auto it = std::ranges::lower_bound(rows, name, {}, &CommandSpec::name);
    return it != rows.end() && it->name == name ? &*it : nullptr;
}

}  // namespace kalemo
