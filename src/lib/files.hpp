#pragma once
// File helpers every module uses: whole-file reads and atomic writes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/unique_fd.hpp"

namespace kalemo {

// The most a whole-file read takes in, one bound per kind of file, so that a
// hostile or mistaken file (a link to /dev/zero, a sparse file of gigabytes)
// is refused instead of filling memory.
namespace read_limit {
inline constexpr std::uint64_t mib = std::uint64_t{1} << 20;
inline constexpr std::uint64_t project = 256 * mib;     // album files, backups (pasted pictures live inside them)
inline constexpr std::uint64_t layout = 256 * mib;      // a layout's plates and images at print resolution
inline constexpr std::uint64_t layout_json = 16 * mib;  // a layout file: kilobytes of frames and texts
inline constexpr std::uint64_t element = 256 * mib;     // element and typo pictures
inline constexpr std::uint64_t design = 256 * mib;      // a saved design's JSON, as far as its container inflates
inline constexpr std::uint64_t font = 128 * mib;        // font files and collections (CJK collections are tens of MB)
inline constexpr std::uint64_t catalog = 256 * mib;     // store catalogues and library files beside them
inline constexpr std::uint64_t photo = 512 * mib;       // no photo that fits the decode limit needs more
inline constexpr std::uint64_t psd = 2048 * mib;        // PSD and PSB documents
inline constexpr std::uint64_t payload = 2048 * mib;    // store payloads as received, and legacy store files
inline constexpr std::uint64_t record = 16 * mib;       // the program's own small records and settings
}  // namespace read_limit

// The cause of a refused read, after the caller's own prefix.
inline constexpr std::string_view not_a_regular_file = "không phải file thường";
std::string over_read_limit_text(std::uint64_t max_bytes);  // "vượt giới hạn 256 MiB"

struct RegularFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens `path` for reading when it is a regular file of at most `max_bytes`.
// The open never blocks (a FIFO does not wait for a writer) and the verdict is
// taken from the opened descriptor itself, so a file swapped between a look and
// the open is still judged. Devices, FIFOs, sockets and folders are refused
// with `not_a_regular_file` (a folder with EISDIR's text, as before); a larger
// file with `over_read_limit_text`; anything else fails with the OS text.
std::expected<RegularFile, std::string> open_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Reads a whole regular file of at most `max_bytes` (see open_regular_file);
// the error is the OS text ("… (os error N)") or the refusal's cause.
std::expected<std::vector<unsigned char>, std::string> read_file_bytes(const std::filesystem::path& path,
                                                                       std::uint64_t max_bytes = read_limit::record);
std::expected<std::string, std::string> read_file_text(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes = read_limit::record);

// Writes all of `data` to an open descriptor, retrying short writes; false with errno set on failure.
bool write_all(int fd, std::span<const unsigned char> data);

// Appends the first `size` bytes of the file open as `from` at `to`'s position, copied inside the
// kernel where the file system allows and through a buffer elsewhere; false with errno set on
// failure, EIO when `from` holds fewer bytes.
bool copy_file_start(int from, int to, std::uint64_t size);

enum class Replace { existing, never };

// Whether the data must survive a power cut once the write returns. Files whose loss loses
// work (projects, store payloads, saved designs) are synced; caches that are rebuilt from
// their sources (photo records, thumbnails) are not, so an import does not wait on the disk
// once per photo.
enum class Durability { synced, rebuildable };

// Writes `data` under a temporary name in the target's folder (parents created),
// flushes it, then renames it over the target. With Replace::never an existing
// target is left alone and the write fails with EEXIST's text. With
// Replace::existing a symbolic link is followed and the file it names is replaced,
// keeping that file's permission bits; only a regular file is replaced (anything
// else at the path fails with `not_a_regular_file`, a folder with EISDIR's text). The temporary file is removed on
// every failure. Its name is "<target name><tmp_tag>.<pid>.<n>", so sweeps that know `tmp_tag` recognise leftovers.
// On drives without modes, hard links or rename flags (FAT, exFAT, FUSE and network drives) a mode
// the drive cannot hold is let pass, and Replace::never claims the name by creating it exclusively.
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::span<const unsigned char> data,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp",
                                              Durability durability = Durability::synced);
std::expected<void, std::string> atomic_write(const std::filesystem::path& target, std::string_view text,
                                              Replace replace = Replace::existing, std::string_view tmp_tag = ".tmp",
                                              Durability durability = Durability::synced);

// atomic_write for a file made by a writer instead of from bytes in memory: `fill` writes the
// temporary file through its descriptor (it must not close it), and its failure fails the write.
using FileFill = std::function<std::expected<void, std::string>(int fd)>;
std::expected<void, std::string> atomic_write_with(const std::filesystem::path& target, const FileFill& fill,
                                                   Replace replace = Replace::existing,
                                                   std::string_view tmp_tag = ".tmp",
                                                   Durability durability = Durability::synced);

// The process id in `name` when it is exactly the temporary name atomic_write
// gives a write of `target_name` with `tmp_tag`; nothing for any other name.
std::optional<long> temporary_writer_pid(std::string_view name, std::string_view target_name,
                                         std::string_view tmp_tag = ".tmp");

// How many writes this process has synced to disk; tests read it to check which writes wait.
std::uint64_t synced_write_count();

}  // namespace kalemo
