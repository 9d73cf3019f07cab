#include "psd/mapped_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "lib/files.hpp"
#include "lib/huge_pages.hpp"
#include "lib/os_error.hpp"

namespace kalemo::psd {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
    auto file = open_regular_file(path, read_limit::psd);
    if (!file) return std::unexpected(std::move(file.error()));
    const UniqueFd& fd = file->fd;
    // The length is read once: bytes appended meanwhile are not read, and a
    // file that shrank leaves a shorter copy.
    const auto size = static_cast<std::size_t>(file->size);
    // Fresh pages cost more than the copy into them: a large file goes into huge
    // pages, and nothing is written before the read fills it.
    constexpr std::size_t huge_page = std::size_t(2) << 20;
    const std::size_t room = std::max<std::size_t>((size + huge_page - 1) / huge_page * huge_page, huge_page);
    Buffer data(static_cast<std::uint8_t*>(size >= 2 * huge_page ? std::aligned_alloc(huge_page, room)
                                                                 : std::malloc(std::max<std::size_t>(size, 1))));
    if (!data) return std::unexpected(os_error_text(ENOMEM));
    if (size >= 2 * huge_page) advise_huge_pages(data.get(), room);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd.get(), data.get() + got, size - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return MappedFile(std::move(data), got);
}

}  // namespace kalemo::psd
