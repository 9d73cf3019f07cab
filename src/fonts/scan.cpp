/*
 * Lists the fonts below a folder in passes: walk the tree for font files and their stamps, take
 * over the outcomes the index cache still holds, describe the remaining files in parallel, then
 * build the new index from both. A file's position in `found` ties the passes together, so the
 * answer keeps the walk's order however the parallel work finishes. The command's entry point
 * wraps this between a check that the folder was granted and its registration as served.
 */
#include "fonts/scan.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "fonts/font_info.hpp"
#include "fonts/index_file.hpp"
#include "lib/dir_walk.hpp"
#include "lib/paths.hpp"
#include "lib/root_grants.hpp"
#include "lib/served_roots.hpp"

namespace kalemo::fonts {

namespace {

namespace fs = std::filesystem;

struct FoundFile {
    fs::path path;
    FileStamp stamp;
};

// `lstat` looks at a link itself, so a link gives nothing here, and neither does a file that
// vanished since the walk saw it. The time is joined into nanoseconds: 2 s and 5 ns become
// 2'000'000'005. Times before 1970 are negative and count as 0, because the stamp is unsigned.
std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(std::max<std::int64_t>(ns, 0))};
}

// Depth first, each folder's entries in the walk's order; folders that cannot be opened are skipped.
void collect_font_files(const fs::path& folder, std::vector<FoundFile>& out) {
    auto walk = DirWalk::open(folder);
    if (!walk) return;
    while (auto entry = walk->next()) {
        if (entry->type == EntryType::directory) {
            collect_font_files(entry->path, out);
        } else if (entry->type == EntryType::regular && is_font_file(entry->path)) {
            if (auto stamp = stamp_of(entry->path)) out.push_back({entry->path, *stamp});
        }
    }
}

}  // namespace

std::expected<FolderScan, std::string> scan_folder(const std::string& folder, const std::optional<fs::path>& data_dir) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return std::unexpected(fmt::format("Không phải thư mục: {}", folder));
    const fs::path root(folder);

    std::vector<FoundFile> found;
    collect_font_files(root, found);

    const auto locations = index_file_locations(root, data_dir);
    const KnownFiles known = read_known_files(locations);

    // Each file's outcome: from the cache while the file is unchanged, else described now.
    std::vector<std::optional<ScannedFont>> outcomes(found.size());
    // Indices into `found`, not paths, so that each result lands in its file's own slot.
    std::vector<std::size_t> to_parse;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (const KnownFile* entry = known.find(found[i].path.string(), found[i].stamp))
            outcomes[i] = entry->font;
        else
            to_parse.push_back(i);
    }
    // Needs no lock: `outcomes` already has its full size, each task writes one element that no
    // other task touches, and `found` and `to_parse` are only read.
    tbb::parallel_for(std::size_t(0), to_parse.size(), [&](std::size_t k) {
        const std::size_t i = to_parse[k];
        outcomes[i] = font_face_info(found[i].path);
    });

    FontIndexFile index;
    index.count = found.size();
    // Files that gave no font are listed as well, with a false flag, so `files` covers the whole
    // tree while `fonts` holds only the described ones.
    for (std::size_t i = 0; i < found.size(); ++i) {
        index.files.push_back(
            {found[i].path.string(), found[i].stamp.size, found[i].stamp.mtimeNs, outcomes[i].has_value()});
        if (outcomes[i]) index.fonts.push_back(*outcomes[i]);
    }
    const std::string text = serialize_index(index);
    // A folder whose cache already says exactly this is not written again (read-only folders keep theirs).
    if (std::ranges::find(known.texts, text) == known.texts.end()) write_index(locations, text);

    return FolderScan{std::move(index.fonts), found.size(), to_parse.size()};
}

std::expected<std::vector<ScannedFont>, std::string> scan_font_folder(const std::string& folder) {
    // Comes before the scan, so a folder that was not granted is refused before its tree is
    // walked.
    if (auto granted = require_granted_root(folder); !granted) return std::unexpected(std::move(granted.error()));
    auto scan = scan_folder(folder, local_data_dir());
    if (!scan) return std::unexpected(std::move(scan.error()));
    serve_root(folder);  // its fonts are loaded later
    return std::move(scan->fonts);
}

}  // namespace kalemo::fonts
