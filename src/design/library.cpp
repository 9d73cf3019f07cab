/*
 * Turns a folder tree into a sorted list of design records. The scan checks the root, walks it
 * recursively and describes each file with a known extension, appending to one vector that is
 * sorted at the end. Container headers give the kind and the place of the embedded thumbnail, so
 * just album designs have to be read and decoded in full. Two caches keep repeated scans cheap:
 * thumbnail files on disk and album sizes in memory. Both are keyed by path and modification time,
 * so an edited design gets fresh entries.
 */
#include "design/library.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "design/design_files.hpp"
#include "lib/dir_walk.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"

namespace kalemo::design {

namespace fs = std::filesystem;

namespace {

// Files in the root are depth 1; folders are entered down to depth 3.
constexpr int max_depth = 3;
// Ten bytes give 20 hexadecimal digits in the file name.
constexpr std::size_t thumb_hash_bytes = 10;

// Category for files lying directly in the root. "/data/cards/" normalizes with a trailing slash
// and an empty filename, so the parent step is needed to get "cards". "/" and "." have no usable
// name and give "mau", as does a name that is not UTF-8.
std::string root_name(const fs::path& root) {
    fs::path p = root.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    std::string name = p.filename().string();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "mau";
    return name;
}

// Last-write time in milliseconds since 1970; 0 when unreadable or earlier.
std::uint64_t modified_ms(const fs::path& path) {
    // With lstat a link would report its own time, not its target's. 5 s and 250000000 ns give
    // 5250.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// The fields mean something only when `container` is true; for other files they are whatever bytes
// stood at those offsets.
struct Header {
    bool container = false;
    char kind = 0;
    std::uint32_t thumb_length = 0;
    std::uint64_t file_size = 0;
};

// O_NOFOLLOW makes the open fail when the last component is a symbolic link. The result is -1 on
// failure, which read_header turns into nothing.
int open_design(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

// The first bytes of an open design file.
std::optional<Header> read_header(const UniqueFd& fd) {
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    unsigned char bytes[container_header_size];
    // A file shorter than a header gives a short read and counts as unreadable. pread leaves the
    // file offset alone.
    if (::pread(fd.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
    Header header;
    header.file_size = static_cast<std::uint64_t>(st.st_size);
    header.container = std::memcmp(bytes, container_magic.data(), container_magic.size()) == 0;
    header.kind = static_cast<char>(bytes[6]);
    // Little-endian, whatever the machine: bytes 10 27 00 00 (hexadecimal) give 10000. The casts
    // come before the shifts so that a high top byte cannot overflow a signed int.
    header.thumb_length = std::uint32_t(bytes[8]) | std::uint32_t(bytes[9]) << 8 | std::uint32_t(bytes[10]) << 16 |
                          std::uint32_t(bytes[11]) << 24;
    return header;
}

// Hold `mutex` for any access to `sizes`. An empty optional is a stored answer too: that version
// of the file yielded no size.
struct AlbumSizeCache {
    std::mutex mutex;
    std::map<std::pair<std::string, std::uint64_t>, std::optional<std::string>> sizes;
};

AlbumSizeCache& album_size_cache() {
    static AlbumSizeCache cache;
    return cache;
}

std::optional<std::string> read_album_size(const std::string& path_text, const DesignKey& key) {
    auto bytes = read_file_bytes(path_text, max_design_file_size);
    if (!bytes) return std::nullopt;
    auto text = read_design_container(*bytes, key);
    if (!text) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is_object() rejects along
    // with arrays and scalars.
    Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find("size");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// What stays the same through the recursion. The references must outlive the walk, and `out`
// collects the results of all levels.
struct Walk {
    std::string root_category;
    const std::optional<fs::path>& thumb_dir;
    const DesignKey& key;
    std::vector<DesignEntry>& out;
};

// `extension` comes in lower case and without its dot, while `name` keeps its spelling:
// "Tet.KQMAU" has 9 characters, minus 5 and the dot leaves the stem "Tet", and the id ends in
// "Tet.kqmau".
DesignEntry describe(const Walk& walk, const fs::path& folder, const std::string& category, const std::string& name,
                     const std::string& extension) {
    DesignEntry entry;
    const std::string stem = name.substr(0, name.size() - extension.size() - 1);
    entry.path = (folder / name).string();
    entry.modified = modified_ms(entry.path);
    if (extension == "kqmau") {
        entry.kind = design_kind_of(entry.path);
        if (walk.thumb_dir) entry.thumbPath = design_thumbnail(*walk.thumb_dir, entry.path, entry.modified);
    } else {
        entry.kind = "album";
        static constexpr std::string_view suffixes[] = {".png", ".thumb.png", ".jpg"};
        entry.thumbPath = find_sibling_image(folder, stem, suffixes);
    }
    // Tests the kind, not the extension, so a container whose header says neither page nor typo
    // gets a size as well.
    if (entry.kind == "album") entry.size = album_size_of(entry.path, entry.modified, walk.key);
    entry.id = category + "/" + stem + "." + extension;
    entry.category = category;
    entry.name = stem;
    return entry;
}

// `relative` is the path from the root, empty at the top, and becomes the category. The root is
// depth 1, so root/a/b is read at depth 3 with category "a/b", and root/a/b/c is not entered.
void walk_folder(const Walk& walk, const fs::path& folder, const std::string& relative, int depth) {
    auto entries = DirWalk::open(folder);
    if (!entries) return;  // unreadable folders are skipped silently
    while (auto e = collect_dir_entries(*entries)) {
        if (e->type == EntryType::directory) {
            if (depth < max_depth)
                walk_folder(walk, e->path, relative.empty() ? e->name : relative + "/" + e->name, depth + 1);
            continue;
        }
        if (e->type != EntryType::regular) continue;
        const fs::path name_path(e->name);
        std::string extension = name_path.extension().string();
        if (extension.size() < 2 || name_path.stem().empty()) continue;  // ".kqmau" alone has no extension
        extension = ascii_lower(extension.substr(1));
        if (extension != "kqmau" && extension != "albumtemplate") continue;
        std::string category = relative.empty() ? walk.root_category : relative;
        std::ranges::replace(category, '\\', '/');
        walk.out.push_back(describe(walk, folder, category, e->name, extension));
    }
}

}  // namespace

std::optional<fs::path> design_thumbs_dir() {
    // Asks for the temporary folder only when there is no local data folder.
    if (auto data = local_data_dir()) return *data / "design-thumbs";
    if (auto temp = private_temp_dir()) return *temp / "kalemo-design-thumbs";
    return std::nullopt;
}

std::string design_kind_of(const fs::path& path) {
    UniqueFd fd(open_design(path));
    auto header = read_header(fd);
    if (!header || !header->container) return "album";
    if (header->kind == kind_typo) return "typo";
    if (header->kind == kind_page) return "page";
    return "album";
}

std::optional<std::string> design_thumbnail(const fs::path& thumb_dir, const std::string& path_text,
                                            std::uint64_t modified) {
    const auto digest = sha256(std::span(reinterpret_cast<const unsigned char*>(path_text.data()), path_text.size()));
    const fs::path cached =
        thumb_dir / fmt::format("{}-{}.jpg", hex(std::span(digest.data(), thumb_hash_bytes)), modified);
    // The name carries the modification time, so an existing file needs no further check, and the
    // design itself is not opened.
    std::error_code ec;
    if (fs::is_regular_file(cached, ec)) return cached.string();

    UniqueFd fd(open_design(path_text));
    auto header = read_header(fd);
    if (!header || !header->container || header->thumb_length == 0) return std::nullopt;
    // The length comes from an unchecked header: nothing is allocated for more than the file holds.
    if (container_header_size + std::uint64_t(header->thumb_length) > header->file_size) return std::nullopt;
    Bytes thumbnail(header->thumb_length);
    std::size_t done = 0;
    // pread may deliver less than asked, so each round continues at `done`. Zero means that the
    // file shrank after the header was read, and gives no thumbnail.
    while (done < thumbnail.size()) {
        ssize_t n = ::pread(fd.get(), thumbnail.data() + done, thumbnail.size() - done,
                            static_cast<off_t>(container_header_size + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    // A reader never sees half a thumbnail: the file appears whole or not at all.
    if (!atomic_write(cached, thumbnail, Replace::existing, ".tmp", Durability::rebuildable)) return std::nullopt;
    return cached.string();
}

std::optional<std::string> find_sibling_image(const fs::path& folder, std::string_view stem,
                                              std::span<const std::string_view> suffixes) {
    // The order of `suffixes` is the order of preference. symlink_status does not follow links, so
    // a linked image is passed over.
    for (std::string_view suffix : suffixes) {
        const fs::path candidate = folder / (std::string(stem) + std::string(suffix));
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(candidate, ec))) return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> album_size_of(const std::string& path_text, std::uint64_t modified, const DesignKey& key) {
    auto& cache = album_size_cache();
    const auto cache_key = std::pair(path_text, modified);
    {
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.sizes.find(cache_key); it != cache.sizes.end()) return it->second;
    }
    // Read without the lock: two scans may compute the same entry, with the same result.
    auto size = read_album_size(path_text, key);
    std::lock_guard lock(cache.mutex);
    // Stores failures too, so an unreadable album is not decoded again until its modification time
    // changes.
    cache.sizes[cache_key] = size;
    return size;
}

std::expected<std::vector<DesignEntry>, std::string> scan_design_library(const std::string& root,
                                                                         const std::optional<fs::path>& thumb_dir,
                                                                         const DesignKey& key) {
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return std::unexpected(fmt::format("Không phải thư mục: {}", root));
    std::vector<DesignEntry> entries;
    const fs::path root_path(root);
    // The temporary Walk lives until the call returns, and the recursion passes it on by
    // reference.
    walk_folder(Walk{root_name(root_path), thumb_dir, key, entries}, root_path, "", 1);
    // Times descend and, for equal times, names ascend in byte order. Entries equal in both keep
    // the order of the walk.
    std::ranges::stable_sort(entries, [](const DesignEntry& a, const DesignEntry& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.name < b.name;
    });
    return entries;
}

}  // namespace kalemo::design
