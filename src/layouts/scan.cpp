/*
 * Turns a folder tree into a sorted list of LayoutEntry records. scan_layout_folder checks the
 * root and starts walk, which goes down the folders and calls describe for each JSON file it
 * accepts; describe looks for the images beside that file and takes the rest from
 * read_json_fields. The entries gather in one vector passed down the recursion, and the sort runs
 * once, after the walk has ended.
 */
#include "layouts/scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "layouts/disk.hpp"
#include "lib/file_types.hpp"
#include "lib/names.hpp"
#include "lib/message_text.hpp"
#include "lib/paths.hpp"

namespace kalemo::layouts {

namespace fs = std::filesystem;

namespace {

// Files in the root are depth 1; folders are entered down to depth 2.
constexpr int max_depth = 3;

std::optional<std::string> existing_file(const fs::path& path) {
    if (is_plain_file(path)) return path.string();
    return std::nullopt;
}

// What one layout's JSON adds to its entry. An empty optional means the field was absent, of the
// wrong type or unusable.
struct JsonFields {
    std::uint64_t slot_count = 0;
    std::optional<std::string> added;
    std::optional<double> ratio;
    std::optional<std::string> source;
};

// The four fields the listing needs; any failure leaves the defaults.
JsonFields read_json_fields(const fs::path& path) {
    JsonFields fields;
    auto bytes = read_disk_file(path);
    if (!bytes) return fields;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) return fields;
    // With exceptions off, a syntax error gives a discarded value, which is no object, so the next
    // test catches broken text as well as a top-level array.
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return fields;
    if (auto it = doc.find("photoSlots"); it != doc.end() && it->is_array()) fields.slot_count = it->size();
    if (auto it = doc.find("added"); it != doc.end() && it->is_string()) fields.added = it->get<std::string>();
    if (auto canvas = doc.find("canvas"); canvas != doc.end() && canvas->is_object()) {
        if (auto r = canvas->find("ratioWH"); r != canvas->end() && r->is_number()) {
            double ratio = r->get<double>();
            if (ratio > 0) fields.ratio = ratio;
        }
    }
    if (auto it = doc.find("source"); it != doc.end() && it->is_string()) {
        std::string source = it->get<std::string>();
        std::error_code ec;
        // A source is listed only while it names an existing regular file; the error_code form
        // keeps an unreachable path from throwing.
        if (!source.empty() && fs::is_regular_file(source, ec)) fields.source = std::move(source);
    }
    return fields;
}

LayoutEntry describe(const fs::path& json_path, std::string category, std::string stem) {
    LayoutEntry entry;
    entry.id = category + "/" + stem;
    entry.category = std::move(category);
    entry.jsonPath = json_path.string();
    fs::path folder = json_path.parent_path();
    // The suffixes stand in order of preference and the first file found wins, so ".bg.jpg" serves
    // as the thumbnail only when the three before it are missing.
    for (const char* suffix : {".thumb.jpg", ".thumb.png", ".preview.jpg", ".bg.jpg"}) {
        if ((entry.thumbPath = existing_file(folder / (stem + suffix)))) break;
    }
    entry.bgPath = existing_file(folder / (stem + ".bg.jpg"));
    entry.fgPath = existing_file(folder / (stem + ".fg.png"));
    auto fields = read_json_fields(json_path);
    entry.slotCount = fields.slot_count;
    entry.added = std::move(fields.added);
    entry.ratioWH = fields.ratio;
    entry.sourcePath = std::move(fields.source);
    // Moved last, since the file names above are built from `stem`.
    entry.name = std::move(stem);
    return entry;
}

// `relative` is the path below the root and becomes the category: x.json in a/b gets category
// "a/b" and id "a/b/x", while files right in the root get `root_category`.
void walk(const fs::path& folder, const std::string& relative, int depth, const std::string& root_category,
          std::vector<LayoutEntry>& out) {
    auto entries = list_folder(folder);
    if (!entries) return;  // unreadable folders are skipped silently
    for (const auto& e : *entries) {
        if (e.type == EntryType::directory) {
            // The root is walked at depth 1, so a/b is listed at depth 3 and its own subfolders
            // are not entered.
            if (depth < max_depth)
                walk(folder / e.name, relative.empty() ? e.name : relative + "/" + e.name, depth + 1, root_category,
                     out);
            continue;
        }
        if (e.type != EntryType::regular || !e.name.ends_with(".json")) continue;
        std::string stem = e.name.substr(0, e.name.size() - 5);
        if (equals_ignoring_ascii_case(stem, "manifest") || equals_ignoring_ascii_case(stem, "index")) continue;
        std::string category = relative.empty() ? root_category : relative;
        std::ranges::replace(category, '\\', '/');
        out.push_back(describe(folder / e.name, std::move(category), std::move(stem)));
    }
}

}  // namespace

int natural_name_cmp(const std::optional<std::string>& added_a, std::string_view id_a,
                     const std::optional<std::string>& added_b, std::string_view id_b) {
    if (added_a.has_value() != added_b.has_value()) return added_a ? -1 : 1;
    // `added` is compared as text, so "9" counts as newer than "10".
    if (added_a && *added_a != *added_b) return *added_a > *added_b ? -1 : 1;
    return natural_compare(id_a, id_b);
}

std::expected<std::vector<LayoutEntry>, std::string> scan_layout_folder(const std::string& root) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return std::unexpected(fmt::format("Không phải thư mục: {}", clip_for_message(root)));
    std::vector<LayoutEntry> entries;
    walk(root, "", 1, folder_category(root, "layout"), entries);
    std::ranges::stable_sort(entries, [](const LayoutEntry& a, const LayoutEntry& b) {
        return natural_name_cmp(a.added, a.id, b.added, b.id) < 0;
    });
    return entries;
}

}  // namespace kalemo::layouts
