#include "lib/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "lib/os_error.hpp"
#include "lib/unique_fd.hpp"

namespace kalemo {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long> temp_counter{0};
std::atomic<std::uint64_t> synced_writes{0};

// The file a write to `target` means: a symbolic link is followed to the file it names
// (relative links against their own folder), so saving through a link updates what it
// points at instead of replacing the link by a file.
fs::path final_target(const fs::path& target) {
    fs::path current = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        fs::path next = fs::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;  // a loop of links: the rename then replaces the last one read
}

}  // namespace

std::uint64_t synced_write_count() { return synced_writes.load(); }

bool write_all(int fd, std::span<const unsigned char> bytes) {
    const unsigned char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::expected<std::vector<unsigned char>, std::string> read_file_bytes(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_os_error_text());
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    unsigned char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

std::expected<std::string, std::string> read_file_text(const fs::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

std::expected<void, std::string> atomic_write(const fs::path& requested, std::span<const unsigned char> data,
                                              Replace replace, std::string_view tmp_tag, Durability durability) {
    std::error_code ec;
    const fs::path target = replace == Replace::existing ? final_target(requested) : requested;
    // A file that is replaced keeps its permission bits (a private album stays private).
    mode_t mode = 0644;
    struct stat old {};
    const bool replacing = replace == Replace::existing && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing) mode = old.st_mode & 07777;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(os_error_text(ec));
    }
    fs::path temp = target;
    temp += std::string(tmp_tag) + "." + std::to_string(::getpid()) + "." + std::to_string(++temp_counter);

    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) return std::unexpected(last_os_error_text());
    auto fail = [&](int error_number) {
        ::unlink(temp.c_str());
        return std::unexpected(os_error_text(error_number));
    };
    if (replacing && ::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (!write_all(fd.get(), data)) return fail(errno);
    if (durability == Durability::synced) {
        if (::fsync(fd.get()) != 0) return fail(errno);
        ++synced_writes;
    }
    if (fd.close_now() != 0) return fail(errno);

    if (replace == Replace::never) {
        // link() claims the name without replacing what is there.
        if (::link(temp.c_str(), target.c_str()) != 0) return fail(errno);
        ::unlink(temp.c_str());
        return {};
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

std::expected<void, std::string> atomic_write(const fs::path& target, std::string_view text, Replace replace,
                                              std::string_view tmp_tag, Durability durability) {
    return atomic_write(target, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), replace,
                        tmp_tag, durability);
}

}  // namespace kalemo
