#include "import/photo_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/files.hpp"
#include "lib/os_error.hpp"
#include "lib/try.hpp"

namespace kalemo::import {

std::expected<PhotoFile, std::string> PhotoFile::open(const std::string& path) {
    auto file = open_regular_file(path, read_limit::photo);
    if (!file) return std::unexpected(std::move(file.error()));
    return PhotoFile{std::make_unique<UniqueFd>(std::move(file->fd)), file->size};
}

namespace {

// Appends up to `count` bytes from the file's `offset` on to `out`. Through a
// small buffer rather than into a resized vector: resizing would first fill
// the whole file's length with zeros, a second pass over as many pages.
std::expected<void, std::string> append_from(int fd, std::vector<unsigned char>& out, std::uint64_t offset,
                                             std::uint64_t count) {
    out.reserve(out.size() + static_cast<std::size_t>(count));
    unsigned char buffer[1 << 16];
    while (count > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, count));
        const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> PhotoFile::read(std::uint64_t offset,
                                                                       std::uint64_t count) const {
    std::vector<unsigned char> out;
    KALEMO_TRY_VOID(append_from(fd->get(), out, offset, count));
    return out;
}

std::expected<void, std::string> PhotoFile::append(std::vector<unsigned char>& bytes, std::uint64_t from) const {
    if (from >= size) return {};
    return append_from(fd->get(), bytes, from, size - from);
}

}  // namespace kalemo::import
