/*
 * Reads "typos.json" files and pairs each record with the image files named after its id.
 * scan_typo_folder collects the root and its direct subfolders, reads their records, keeps those
 * with a usable id and a preview on disk, and sorts the entries of all folders together; a folder
 * whose records cannot be read does not stop the scan. load_typo_folder and read_typo_deco return
 * image contents as data URIs instead of paths, and first require the path to lie in a served
 * root. The parsing and field helpers are shared, so the scan and the load treat missing or
 * mistyped fields alike.
 */
#include "typos/scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "kho/fetch.hpp"
#include "kho/store.hpp"
#include "layouts/scan.hpp"
#include "lib/dir_walk.hpp"
#include "lib/file_signatures.hpp"
#include "lib/encoding.hpp"
#include "lib/command.hpp"
#include "lib/failure_words.hpp"
#include "lib/files.hpp"
#include "lib/json_reader.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"
#include "lib/served_roots.hpp"
#include "lib/try.hpp"

namespace kalemo::typos {

namespace fs = std::filesystem;

namespace {

struct CategoryFolder {
    fs::path path;
    std::string category;
};

// A record's id names its files: only one safe component may (no "..", no separators).
std::optional<std::string> record_id(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find("id");
    if (it == record.end() || !it->is_string()) return std::nullopt;
    std::string id = it->get<std::string>();
    if (!is_safe_component(id, NameSource::data)) return std::nullopt;
    return id;
}

// Only a JSON `true` counts: a missing key, the string "yes" or the number 1 reads as false.
bool flag(const Json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// Only a missing key gives the empty list; a value of another type is passed on unchanged, so code
// that walks the result must check is_array() first.
Json value_or_empty_list(const Json& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? Json::array() : *it;
}

double ratio_of(const Json& record) {
    auto it = record.find("ratioWH");
    return it != record.end() && it->is_number() ? it->get<double>() : 1.0;
}

std::optional<std::string> text_of(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The array of a "typos.json" text, or the JSON reader's text. The format is plain UTF-8: a
// byte-order mark is refused, as the strict reader refuses any byte before the value.
std::expected<Json, std::string> parse_typos_json(std::string_view text) {
    if (text.starts_with("\xef\xbb\xbf")) return std::unexpected(std::string("expected value at line 1 column 1"));
    // The strict reader goes first, for its checks and its error text. The second parse builds the
    // document with exceptions off: a failure there would give a discarded value, which is_array()
    // turns away.
    if (auto checked = parse_json_node(text); !checked) return std::unexpected(checked.error());
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array()) return std::unexpected(wrong_type(describe_json_value(doc), expected_kind::sequence));
    return doc;
}

// The array of a folder's "typos.json", or why it gives nothing. A missing file is no fault.
std::expected<Json, std::optional<std::string>> read_records(const fs::path& folder) {
    const fs::path file = folder / "typos.json";
    std::error_code ec;
    // An empty optional as the error means there is nothing to report; scan_folder lists the
    // folder in `skipped` only when there is a text.
    if (!fs::exists(file, ec)) return std::unexpected(std::nullopt);
    auto text = read_file_text(file);
    if (!text) return std::unexpected(text.error());
    auto doc = parse_typos_json(*text);
    if (!doc) return std::unexpected(doc.error());
    return std::move(*doc);
}

// Builds one entry from the record's fields and the files beside its preview. The flags say which
// images to expect and the presence test whether each is there: with the id "rose" and "deco"
// true, decoPath is set only if "rose.deco.png" is present.
TypoEntry describe(const fs::path& folder, const std::string& category, const std::string& raw, const Json& record,
                   fs::path preview, const IsPresent& is_present) {
    auto file = [&](std::string_view suffix) { return folder / (raw + std::string(suffix)); };
    auto present = [&](std::string_view suffix) -> std::optional<std::string> {
        fs::path p = file(suffix);
        if (is_present(p)) return p.string();
        return std::nullopt;
    };
    TypoEntry entry;
    entry.id = category + "/" + raw;
    entry.category = category;
    entry.rawId = raw;
    entry.ratioWH = ratio_of(record);
    entry.texts = value_or_empty_list(record, "texts");
    entry.previewPath = preview.string();
    if (flag(record, "deco")) entry.decoPath = present(".deco.png");
    if (flag(record, "textBaked")) entry.textPath = present(".text.png");
    entry.added = text_of(record, "added");
    entry.parts = flag(record, "parts");
    entry.base = flag(record, "base");
    entry.elements = value_or_empty_list(record, "elements");
    entry.slots = value_or_empty_list(record, "slots");
    if (entry.parts) {
        if (auto p = present(".base.png")) entry.partPaths["base"] = *p;
        // Part names count each list from zero: for the id "r", two elements and one text look for
        // "r.e0.png", "r.e1.png" and "r.t0.png". The number is the item's place in its list, so a
        // key still matches its item when an earlier image is absent.
        for (auto [letter, list] : {std::pair{'e', &entry.elements}, std::pair{'t', &entry.texts}}) {
            if (!list->is_array()) continue;
            for (std::size_t i = 0; i < list->size(); ++i) {
                std::string part = letter + std::to_string(i);
                if (auto p = present("." + part + ".png")) entry.partPaths[part] = *p;
            }
        }
    }
    // Checked on disk and not with the presence test, since this path comes from the record
    // itself, not from the typo's image names. An empty or vanished source leaves sourcePath
    // unset.
    if (auto source = text_of(record, "source"); source && !source->empty() && is_existing_file(*source))
        entry.sourcePath = std::move(source);
    return entry;
}

void scan_folder(const CategoryFolder& folder, const IsPresent& is_present, TypoScan& out) {
    auto records = read_records(folder.path);
    if (!records) {
        if (records.error()) out.skipped.push_back({(folder.path / "typos.json").string(), *records.error()});
        return;
    }
    for (const Json& record : *records) {
        auto raw = record_id(record);
        if (!raw) continue;
        fs::path preview = folder.path / (*raw + ".preview.png");
        // The PNG wins when both previews exist; the JPEG name is tried only without it.
        if (!is_existing_file(preview)) preview = folder.path / (*raw + ".preview.jpg");
        // The preview is what the panel shows: always looked for on disk.
        if (!is_existing_file(preview)) continue;
        out.entries.push_back(describe(folder.path, folder.category, *raw, record, std::move(preview), is_present));
    }
}

}  // namespace

bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::expected<TypoScan, std::string> scan_typo_folder(const std::string& root, const IsPresent& is_present) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return std::unexpected(fmt::format("Không phải thư mục: {}", root));
    auto listing = DirWalk::open(root);
    if (!listing) return std::unexpected(listing.error());
    std::vector<CategoryFolder> folders{{fs::path(root), folder_category(root, "typo")}};
    while (auto e = collect_dir_entries(*listing))
        if (fs::is_directory(e->path, ec)) folders.push_back({e->path, e->name});
    TypoScan scan;
    for (const auto& folder : folders) scan_folder(folder, is_present, scan);
    // Stable, so entries that compare equal stay in the order found: the root's before the
    // subfolders', and file order within one folder.
    std::ranges::stable_sort(scan.entries, [](const TypoEntry& a, const TypoEntry& b) {
        return layouts::natural_name_cmp(a.added, a.id, b.added, b.id) < 0;
    });
    return scan;
}

std::optional<std::string> png_data_uri(const fs::path& path) {
    auto bytes = read_file_bytes(path, read_limit::element);
    // Asks for an image, not for PNG in particular: content that starts with GIF89a passes and is
    // labelled image/png.
    if (!bytes || !is_image_content(*bytes)) return std::nullopt;
    return data_uri("image/png", *bytes);
}

std::expected<std::vector<TypoDeco>, std::string> load_typo_folder(const std::string& folder) {
    // Comes before the first read, so a folder outside the served roots is refused without its
    // "typos.json" being opened.
    KALEMO_TRY_VOID(require_served_path(folder));
    auto text = read_file_text(fs::path(folder) / "typos.json");
    if (!text) return std::unexpected(fmt::format("Không thấy typos.json trong thư mục: {}", text.error()));
    auto doc = parse_typos_json(*text);
    if (!doc) return std::unexpected(doc.error());
    std::vector<TypoDeco> out;
    for (const Json& record : *doc) {
        auto raw = record_id(record);
        if (!raw) continue;
        // Only the PNG preview is read, so a typo with just a ".preview.jpg" is in the scan's list
        // but not in this one.
        auto preview = png_data_uri(fs::path(folder) / (*raw + ".preview.png"));
        if (!preview) continue;
        TypoDeco deco{.id = *raw,
                      .ratioWH = ratio_of(record),
                      .texts = value_or_empty_list(record, "texts"),
                      .preview = std::move(*preview)};
        // A flagged image that is missing or no picture leaves `deco` empty; the typo itself is
        // kept.
        if (flag(record, "deco")) deco.deco = png_data_uri(fs::path(folder) / (*raw + ".deco.png"));
        out.push_back(std::move(deco));
    }
    return out;
}

void read_typo_deco(kho::KhoStore* store, const std::string& path, std::function<void(TypoImage)> done) {
    if (auto served = require_served_path(path); !served) return done(std::unexpected(served.error()));
    // `path` is copied into the callback, which may run after this call has returned and the
    // caller's string is gone.
    kho::read_store_file_later(store, path, [path, done = std::move(done)](kho::StoreRead bytes) {
        // A typo without its image shows none; one that cannot be read, or is no picture, says so.
        if (!bytes && bytes.error().kind == kho::StoreReadError::Kind::not_found)
            return done(std::optional<std::string>{});
        if (!bytes) return done(std::unexpected(fmt::format("{}: {}", path, bytes.error().text)));
        if (!is_image_content(*bytes)) return done(std::unexpected(fmt::format("{}: {}", path, not_an_image)));
        done(std::optional<std::string>{data_uri("image/png", *bytes)});
    });
}

}  // namespace kalemo::typos
