#include "layouts/delete_item.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

#include "layouts/disk.hpp"
#include "layouts/item_stem.hpp"
#include "lib/json.hpp"
#include "lib/names.hpp"
#include "lib/served_roots.hpp"

namespace kalemo::layouts {

namespace fs = std::filesystem;

namespace {

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// "<prefix><digits><suffix>"
bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size())
        return false;
    return is_digits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// The mask and element file names a layout's JSON names, read before it goes.
std::set<std::string> named_images(const fs::path& json_path) {
    std::set<std::string> names;
    auto bytes = read_disk_file(json_path);
    if (!bytes) return names;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) return names;
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return names;
    auto collect = [&](std::string_view list_key, std::string_view name_key) {
        auto list = doc.find(list_key);
        if (list == doc.end() || !list->is_array()) return;
        for (const auto& item : *list) {
            if (!item.is_object()) continue;
            auto name = item.find(name_key);
            if (name != item.end() && name->is_string()) names.insert(name->get<std::string>());
        }
    };
    collect("photoSlots", "mask");
    collect("elements", "src");
    return names;
}

bool has_dot_parts(const fs::path& path) {
    for (const auto& part : path)
        if (part == "." || part == "..") return true;
    return false;
}

// Only a typo library's category folder (one that describes its typos in "typos.json")
// holds typos made of several files; elsewhere a preview image is one file of its own.
bool is_typo_folder(const fs::path& folder) { return is_plain_file(folder / "typos.json"); }

}  // namespace

std::expected<std::uint64_t, std::string> delete_pack_item(const std::string& path_text) {
    fs::path path(path_text);
    if (!path.is_absolute() || has_dot_parts(path) || path.relative_path().empty())
        return std::unexpected(std::string("Bad path"));
    std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) return std::unexpected(std::string("Bad filename"));
    if (item_stem(name).empty()) return std::unexpected(std::string("Empty stem"));
    if (!is_plain_file(path)) return std::unexpected(std::string("Bad path"));
    // The item's own folder, its links resolved once: the listing and every removal go through
    // that same folder, and it must lie in a folder whose items the page listed.
    std::error_code ec;
    const fs::path folder = fs::canonical(path.parent_path(), ec);
    if (ec || !is_served_path(folder)) return std::unexpected(fmt::format("{}: {}", not_a_library_item, path_text));

    std::function<bool(std::string_view)> belongs;
    std::set<std::string> named;
    if (name.ends_with(".json")) {
        std::string base = name.substr(0, name.size() - 5);
        if (base.empty()) return std::unexpected(std::string("Empty stem"));
        named = named_images(path);
        belongs = [base, &named](std::string_view n) {
            static constexpr std::string_view fixed[] = {".json",      ".bg.jpg",      ".fg.png",      ".thumb.jpg",
                                                         ".thumb.png", ".preview.jpg", ".text-bg.png", ".text-fg.png"};
            for (auto suffix : fixed)
                if (n.size() == base.size() + suffix.size() && n.starts_with(base) && n.ends_with(suffix)) return true;
            if (is_numbered(n, base + ".t", ".png") || is_numbered(n, base + "__e", ".png")) return true;
            std::string key(n);
            return named.contains(key) && (n.starts_with(base + ".") || n.starts_with(base + "__"));
        };
    } else if ((name.ends_with(".preview.png") || name.ends_with(".preview.jpg")) && is_typo_folder(folder)) {
        std::string raw = name.substr(0, name.size() - 12);
        if (raw.empty()) return std::unexpected(std::string("Empty stem"));
        belongs = [raw](std::string_view n) {
            for (std::string_view suffix : {".preview.png", ".preview.jpg", ".deco.png", ".text.png", ".base.png"})
                if (n.size() == raw.size() + suffix.size() && n.starts_with(raw) && n.ends_with(suffix)) return true;
            return is_numbered(n, raw + ".e", ".png") || is_numbered(n, raw + ".t", ".png");
        };
    } else {
        belongs = [name](std::string_view n) { return n == name; };
    }

    auto entries = list_folder(folder);
    if (!entries) return std::unexpected(fmt::format("Đọc thư mục lỗi: {}", entries.error()));
    std::uint64_t removed = 0;
    for (const auto& e : *entries) {
        if (e.type != EntryType::regular || !belongs(e.name)) continue;
        // Looked at again right before it goes, so an entry swapped for a device, FIFO
        // or link since the listing stays; unlink never follows a link.
        const fs::path file = folder / e.name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(file.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace kalemo::layouts
