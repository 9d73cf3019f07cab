#include "psd/mapped_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lib/files.hpp"
#include "lib/os_error.hpp"

namespace kalemo::psd {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
    auto file = open_regular_file(path, read_limit::psd);
    if (!file) return std::unexpected(std::move(file.error()));
    const UniqueFd& fd = file->fd;
    // The length is read once: bytes appended meanwhile are not read, and a
    // file that shrank leaves a shorter copy.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file->size));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd.get(), data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return MappedFile(std::move(data));
}

}  // namespace kalemo::psd
