/*
 * Lists the elements of a library folder and hands out single images as data URIs. A scan gathers
 * the root and its direct subfolders as categories, turns each fitting file into an entry, and
 * sorts the entries by id once all are found. Files that do not fit are dropped without an error;
 * only a root that is no folder or cannot be listed fails the scan. Reading an image goes through
 * the store and ends in a callback.
 */
#include "elements/scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "elements/files.hpp"
#include "kho/fetch.hpp"
#include "kho/store.hpp"
#include "lib/dir_walk.hpp"
#include "lib/encoding.hpp"
#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/paths.hpp"
#include "psd/thumbnail.hpp"

namespace kalemo::elements {

namespace fs = std::filesystem;

namespace {

// A folder to list and the category its files get in their ids: the folder's own name for a
// subfolder, a derived one for the root.
struct CategoryFolder {
    fs::path path;
    std::string category;
};

std::optional<ElementEntry> describe(const DirEntry& file, const std::string& category, const std::string& prefix,
                                     const std::optional<fs::path>& psd_thumbs) {
    std::error_code ec;
    // With an error code these tests do not throw: a file that vanished since the listing is
    // simply skipped. They come before the header check, so other files are never opened.
    if (!fs::is_regular_file(file.path, ec) || !is_element_file(file.path)) return std::nullopt;
    std::string name = fs::path(file.name).stem().string();
    if (name.empty()) return std::nullopt;
    HeaderCheck header = check_element_header(file.path);
    // A file named like an image that holds something else would only fail on the canvas.
    if (!header.is_image) return std::nullopt;
    ElementEntry entry;
    // Prefix "me/", category "B" and name "y" give "me/B/y". The extension is not part of it, so
    // logo.png and logo.svg in one folder share an id. The name is moved from below, so the id
    // must be built first.
    entry.id = prefix + category + "/" + name;
    entry.category = category;
    entry.name = std::move(name);
    entry.ratioWH = header.ratio.value_or(1.0);
    entry.path = file.path.string();
    const std::string ext = lower_extension(file.path.string());
    entry.isPsd = ext == "psd" || ext == "psb";
    if (entry.isPsd && psd_thumbs) entry.thumbPath = psd::psd_element_thumbnail(entry.path, *psd_thumbs);
    return entry;
}

}  // namespace

std::expected<std::vector<ElementEntry>, std::string> scan_element_folder(const std::string& root,
                                                                          const std::optional<std::string>& prefix,
                                                                          const std::optional<fs::path>& psd_thumbs) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return std::unexpected(fmt::format("Không phải thư mục: {}", root));
    auto listing = DirWalk::open(root);
    if (!listing) return std::unexpected(listing.error());
    // The root is listed twice, here for its subfolders and below for its own files.
    std::vector<CategoryFolder> folders{{fs::path(root), folder_category(root, "element")}};
    while (auto e = collect_dir_entries(*listing)) {
        if (e->name.starts_with('.') || !fs::is_directory(e->path, ec)) continue;
        folders.push_back({e->path, e->name});
    }
    std::vector<ElementEntry> entries;
    const std::string id_prefix = prefix.value_or("");
    for (const auto& folder : folders) {
        auto files = DirWalk::open(folder.path);
        if (!files) continue;  // an unreadable category adds nothing
        while (auto e = collect_dir_entries(*files))
            if (auto entry = describe(*e, folder.category, id_prefix, psd_thumbs)) entries.push_back(std::move(*entry));
    }
    // Stable, so entries with the same id stay in the order they were found.
    std::ranges::stable_sort(entries, {}, &ElementEntry::id);
    return entries;
}

std::string element_media_type(const fs::path& path) {
    const std::string ext = lower_extension(path.string());
    if (ext == "svg") return "image/svg+xml";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    return "image/png";
}

void read_element_image(kho::KhoStore* store, const std::string& path, std::function<void(ElementImage)> done) {
    // The path is copied and the callback moved into the closure, because it may run after this
    // function has returned.
    kho::read_store_file_later(store, path, [path, done = std::move(done)](kho::StoreRead bytes) {
        if (!bytes) return done(std::unexpected(std::move(bytes.error().text)));
        // The content is checked as well as the name, so a text file called x.png ends in an
        // error. Each branch calls `done` exactly once.
        if (!is_image_content(*bytes)) return done(std::unexpected(fmt::format("{}: {}", path, not_an_image)));
        done(data_uri(element_media_type(path), *bytes));
    });
}

}  // namespace kalemo::elements
