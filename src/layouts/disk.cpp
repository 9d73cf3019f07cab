#include "layouts/disk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "lib/files.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"

namespace kalemo::layouts {

namespace fs = std::filesystem;

std::expected<std::vector<FolderEntry>, std::string> list_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(os_error_text(ec));
    std::vector<FolderEntry> entries;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!is_valid_utf8(name)) continue;
        std::error_code type_ec;
        auto status = it->symlink_status(type_ec);
        if (type_ec) continue;
        EntryType type = fs::is_symlink(status)     ? EntryType::symlink
                         : fs::is_directory(status) ? EntryType::directory
                         : fs::is_regular_file(status) ? EntryType::file
                                                       : EntryType::other;
        entries.push_back({std::move(name), type});
    }
    std::ranges::sort(entries, {}, &FolderEntry::name);
    return entries;
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::expected<std::vector<unsigned char>, ReadFailure> read_disk_file(const fs::path& path) {
    // Opened once first so that "not found" is told apart from other failures
    // by its error number, not by its text.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        return std::unexpected(ReadFailure{error == ENOENT, os_error_text(error)});
    }
    ::close(fd);
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::unexpected(ReadFailure{false, bytes.error()});
    return std::move(*bytes);
}

std::expected<std::vector<unsigned char>, ReadFailure> read_layout_file(const fs::path& path) {
    return read_disk_file(path);
}

}  // namespace kalemo::layouts
