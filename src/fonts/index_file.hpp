#pragma once
// The font index cache ".font_index.json" of a scanned folder.
//
// Besides `count` and `fonts` it keeps, per font file found, the size and
// modification time it had when it was described, and whether it could be
// described: an entry is reused only while its file is unchanged, so a
// replaced, renamed or edited file is described again, and a damaged file is
// remembered as damaged instead of being parsed on every start.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::fonts {

inline constexpr std::string_view index_file_name = ".font_index.json";

// What identifies one state of a font file.
struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t mtimeNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// One font file of the cache: its path, its stamp, and whether it gave a description.
struct IndexedFile {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t mtimeNs = 0;
    bool described = false;
};

// The whole cache file: {count, fonts, files}.
struct FontIndexFile {
    std::uint64_t count = 0;
    std::vector<ScannedFont> fonts;
    std::vector<IndexedFile> files;
};

// The remembered outcome of one file: its description, or nothing when it could not be described.
struct KnownFile {
    FileStamp stamp;
    std::optional<ScannedFont> font;
};

// The cache files that belong to a folder, in reading order: its own file, then the
// one kept under the data folder for folders the program may not write into.
std::vector<std::filesystem::path> index_file_locations(const std::filesystem::path& folder,
                                                        const std::optional<std::filesystem::path>& data_dir);

// What the cache files of a folder remember: every outcome by path (one per location that
// knows the path), and the texts of the files as read. Unreadable and malformed files count as empty.
struct KnownFiles {
    std::map<std::string, std::vector<KnownFile>> by_path;
    std::vector<std::string> texts;

    // The remembered outcome of the file at `path` while it still has `stamp`.
    const KnownFile* find(const std::string& path, const FileStamp& stamp) const;
};

KnownFiles read_known_files(const std::vector<std::filesystem::path>& locations);

std::string serialize_index(const FontIndexFile& index);
std::optional<FontIndexFile> parse_index(std::string_view text);

// Whether `folder` is a folder this user owns: only such a folder gets its own cache file.
bool folder_is_users_own(const std::filesystem::path& folder);

// Writes the index to the first location that takes it, passing over the folder's own file
// (the first location) when the folder is not the user's own; false when none does.
bool write_index(const std::vector<std::filesystem::path>& locations, const std::string& text);

}  // namespace kalemo::fonts

namespace kalemo {
template <>
struct RecordFields<fonts::IndexedFile> {
    static constexpr std::string_view name = "IndexedFile";
    static constexpr auto fields =
        std::tuple{field("path", &fonts::IndexedFile::path), field("size", &fonts::IndexedFile::size),
                   field("mtimeNs", &fonts::IndexedFile::mtimeNs), field("described", &fonts::IndexedFile::described)};
};
template <>
struct RecordFields<fonts::FontIndexFile> {
    static constexpr std::string_view name = "FontIndexFile";
    static constexpr auto fields =
        std::tuple{field("count", &fonts::FontIndexFile::count), field("fonts", &fonts::FontIndexFile::fonts),
                   field("files", &fonts::FontIndexFile::files)};
};
}  // namespace kalemo
