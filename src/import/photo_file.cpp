#include "import/photo_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace kalemo::import {

std::expected<PhotoFile, std::string> PhotoFile::open(const std::string& path) {
    auto fd = std::make_unique<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd->valid()) return std::unexpected(last_os_error_text());
    struct stat st {};
    if (fstat(fd->get(), &st) != 0) return std::unexpected(last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    return PhotoFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

namespace {

// Reads into `out` from `at` on, from the file's `offset` on, until `out` is full or the file ends.
std::expected<void, std::string> read_into(int fd, std::vector<unsigned char>& out, std::size_t at, std::uint64_t offset) {
    while (at < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + at, out.size() - at, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        at += static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    out.resize(at);
    return {};
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> PhotoFile::read(std::uint64_t offset, std::uint64_t count) const {
    std::vector<unsigned char> out(static_cast<std::size_t>(count));
    if (auto done = read_into(fd->get(), out, 0, offset); !done) return std::unexpected(done.error());
    return out;
}

std::expected<void, std::string> PhotoFile::append(std::vector<unsigned char>& bytes, std::uint64_t from) const {
    if (from >= size) return {};
    const std::size_t have = bytes.size();
    bytes.resize(have + static_cast<std::size_t>(size - from));
    return read_into(fd->get(), bytes, have, from);
}

}  // namespace kalemo::import
