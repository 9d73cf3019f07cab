#include "psd/mapped_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lib/os_error.hpp"
#include "lib/unique_fd.hpp"

namespace kalemo::psd {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_os_error_text());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    // The length is read once: bytes appended meanwhile are not read, and a
    // file that shrank leaves a shorter copy.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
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
