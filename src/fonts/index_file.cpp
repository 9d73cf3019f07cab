/*
 * Finds, reads and writes the cache of a scanned folder. A reader takes the locations, loads every
 * file that parses into one table keyed by path, and asks it for a path with its current stamp; a
 * differing size or time gives no answer, so the font has to be described again. The writer stops
 * at the first location that takes the text.
 */
#include "fonts/index_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "lib/encoding.hpp"
#include "lib/files.hpp"

namespace kalemo::fonts {

namespace fs = std::filesystem;

std::vector<fs::path> index_file_locations(const fs::path& folder, const std::optional<fs::path>& data_dir) {
    std::vector<fs::path> out{folder / index_file_name};
    if (data_dir) {
        const std::string key = folder.string();
        // The path text is hashed as it stands, so another spelling of the same folder gets
        // another file. Twenty hex digits are 80 bits of the digest.
        const auto digest = sha256_hex({reinterpret_cast<const unsigned char*>(key.data()), key.size()});
        out.push_back(*data_dir / "font-index" / (digest.substr(0, 20) + ".json"));
    }
    return out;
}

std::string serialize_index(const FontIndexFile& index) { return to_json(index); }

std::optional<FontIndexFile> parse_index(std::string_view text) {
    auto index = parse_record<FontIndexFile>(text);
    if (!index) return std::nullopt;
    return std::move(*index);
}

const KnownFile* KnownFiles::find(const std::string& path, const FileStamp& stamp) const {
    auto found = by_path.find(path);
    if (found == by_path.end()) return nullptr;
    for (const auto& entry : found->second)
        if (entry.stamp == stamp) return &entry;
    return nullptr;
}

KnownFiles read_known_files(const std::vector<fs::path>& locations) {
    KnownFiles known;
    for (const auto& location : locations) {
        auto text = read_file_text(location);
        if (!text) continue;
        auto index = parse_index(*text);
        if (!index) continue;
        known.texts.push_back(*text);
        std::map<std::string, const ScannedFont*> by_path;
        // Holds pointers into `index->fonts`, which ends with this turn of the loop, so the entry
        // below copies the font. If a path occurs twice, the first font stays.
        for (const auto& font : index->fonts) by_path.try_emplace(font.path, &font);
        for (const auto& file : index->files) {
            // An entry that keeps no font is the remembered failure of a file.
            KnownFile entry{{file.size, file.mtimeNs}, std::nullopt};
            if (file.described) {
                auto found = by_path.find(file.path);
                // A file said to be described without its description is not known at all.
                if (found == by_path.end()) continue;
                entry.font = *found->second;
            }
            known.by_path[file.path].push_back(std::move(entry));
        }
    }
    return known;
}

bool folder_is_users_own(const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool write_index(const std::vector<fs::path>& locations, const std::string& text) {
    // The folder's own file comes first; a folder of another owner (a system folder, when
    // the program runs as root) is left as it is and the index kept under the data folder.
    const bool own_folder = !locations.empty() && folder_is_users_own(locations.front().parent_path());
    // With the folder's own place passed over and no data folder given, nothing is tried and the
    // answer is false.
    for (std::size_t i = own_folder ? 0 : 1; i < locations.size(); ++i)
        if (atomic_write(locations[i], text, Replace::existing, ".tmp", Durability::rebuildable)) return true;
    return false;
}

}  // namespace kalemo::fonts
