#include "lib/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include <fmt/format.h>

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

// File systems that keep no hard links (FAT, exFAT, some network drives) refuse link() with
// one of these; a rename that refuses to replace claims the name as well there.
bool refuses_hard_links(int error_number) {
    return error_number == EPERM || error_number == ENOTSUP || error_number == EOPNOTSUPP || error_number == ENOSYS ||
           error_number == EMLINK;
}

// File systems without rename flags (FUSE drives, older network file systems) refuse
// RENAME_NOREPLACE with one of these.
bool refuses_rename_flags(int error_number) {
    return error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP || error_number == EOPNOTSUPP;
}

// File systems without Unix modes (FAT, exFAT, many network drives) refuse to set one with
// these; the file keeps what the drive gives every file.
bool refuses_modes(int error_number) {
    return error_number == ENOSYS || error_number == EPERM || error_number == ENOTSUP || error_number == EOPNOTSUPP;
}

// Where neither a hard link nor a rename flag exists, the name is claimed by creating it
// exclusively; the temporary then replaces that empty placeholder, which only this write made.
std::expected<void, int> claim_name_by_placeholder(const fs::path& temp, const fs::path& target) {
    UniqueFd placeholder(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!placeholder.valid()) return std::unexpected(errno);
    placeholder.close_now();
    if (::rename(temp.c_str(), target.c_str()) == 0) return {};
    const int failed = errno;
    ::unlink(target.c_str());
    return std::unexpected(failed);
}

// Gives `temp` the name `target` unless something has that name already (EEXIST then).
// Either way nothing at `target` is ever replaced; `temp` is gone once the name is claimed.
std::expected<void, int> claim_name(const fs::path& temp, const fs::path& target) {
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return {};
    }
    const int refused = errno;
    if (!refuses_hard_links(refused)) return std::unexpected(refused);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (!refuses_rename_flags(errno)) return std::unexpected(errno);
    return claim_name_by_placeholder(temp, target);
}

}  // namespace

std::uint64_t synced_write_count() { return synced_writes.load(); }

std::optional<long> temporary_writer_pid(std::string_view name, std::string_view target_name,
                                         std::string_view tmp_tag) {
    if (!name.starts_with(target_name)) return std::nullopt;
    name.remove_prefix(target_name.size());
    if (!name.starts_with(tmp_tag)) return std::nullopt;
    name.remove_prefix(tmp_tag.size());
    // ".<pid>.<n>", both decimal numbers
    auto number = [&name]() -> std::optional<long> {
        if (!name.starts_with('.')) return std::nullopt;
        name.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < name.size() && digits < 18 && name[digits] >= '0' && name[digits] <= '9') ++digits;
        if (digits == 0) return std::nullopt;
        long value = 0;
        for (char c : name.substr(0, digits)) value = value * 10 + (c - '0');
        name.remove_prefix(digits);
        return value;
    };
    auto pid = number();
    if (!pid || !number() || !name.empty()) return std::nullopt;
    return pid;
}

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

bool copy_file_start(int from, int to, std::uint64_t size) {
    loff_t from_offset = 0;
    bool in_kernel = true;
    std::vector<unsigned char> buffer;
    while (from_offset < static_cast<loff_t>(size)) {
        const std::size_t left = size - static_cast<std::uint64_t>(from_offset);
        ssize_t n = 0;
        if (in_kernel) {
            n = ::copy_file_range(from, &from_offset, to, nullptr, left, 0);
            // Across file systems, or where a file system cannot, the bytes go through this process.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(std::min<std::size_t>(left, std::size_t(1) << 20));
            n = ::pread(from, buffer.data(), std::min(left, buffer.size()), from_offset);
            if (n > 0 && !write_all(to, std::span(buffer.data(), static_cast<std::size_t>(n)))) return false;
            if (n > 0) from_offset += n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
    }
    return true;
}

std::string over_read_limit_text(std::uint64_t max_bytes) {
    if (max_bytes >= read_limit::mib && max_bytes % read_limit::mib == 0)
        return fmt::format("vượt giới hạn {} MiB", max_bytes / read_limit::mib);
    return fmt::format("vượt giới hạn {} byte", max_bytes);
}

std::expected<RegularFile, std::string> open_regular_file(const fs::path& path, std::uint64_t max_bytes) {
    // A first look keeps devices from being opened at all (opening some has effects of its
    // own); the descriptor's own type below is what decides.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode))
        return std::unexpected(S_ISDIR(seen.st_mode) ? os_error_text(EISDIR) : std::string(not_a_regular_file));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return std::unexpected(last_os_error_text());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(not_a_regular_file));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) return std::unexpected(over_read_limit_text(max_bytes));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_os_error_text());
    return RegularFile{std::move(fd), size};
}

std::expected<std::vector<unsigned char>, std::string> read_file_bytes(const fs::path& path, std::uint64_t max_bytes) {
    auto file = open_regular_file(path, max_bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(file->size));
    unsigned char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file->fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes)
            return std::unexpected(over_read_limit_text(max_bytes));
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

std::expected<std::string, std::string> read_file_text(const fs::path& path, std::uint64_t max_bytes) {
    auto bytes = read_file_bytes(path, max_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

std::expected<void, std::string> atomic_write_with(const fs::path& requested, const FileFill& fill, Replace replace,
                                                   std::string_view tmp_tag, Durability durability) {
    std::error_code ec;
    const fs::path target = replace == Replace::existing ? final_target(requested) : requested;
    // A file that is replaced keeps its permission bits (a private album stays private).
    mode_t mode = 0644;
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    // Only a regular file is ever replaced: a device, FIFO or socket at the path stays what
    // it is (renaming over /dev/zero as root would turn the device into a file).
    if (exists && replace == Replace::existing && !S_ISREG(old.st_mode))
        return std::unexpected(S_ISDIR(old.st_mode) ? os_error_text(EISDIR) : std::string(not_a_regular_file));
    const bool replacing = replace == Replace::existing && exists;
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
    if (replacing && ::fchmod(fd.get(), mode) != 0 && !refuses_modes(errno)) return fail(errno);
    if (auto filled = fill(fd.get()); !filled) {
        ::unlink(temp.c_str());
        return filled;
    }
    if (durability == Durability::synced) {
        if (::fsync(fd.get()) != 0) return fail(errno);
        ++synced_writes;
    }
    if (fd.close_now() != 0) return fail(errno);

    if (replace == Replace::never) {
        if (auto claimed = claim_name(temp, target); !claimed) return fail(claimed.error());
        return {};
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

std::expected<void, std::string> atomic_write(const fs::path& target, std::span<const unsigned char> data,
                                              Replace replace, std::string_view tmp_tag, Durability durability) {
    auto fill = [data](int fd) -> std::expected<void, std::string> {
        if (!write_all(fd, data)) return std::unexpected(last_os_error_text());
        return {};
    };
    return atomic_write_with(target, fill, replace, tmp_tag, durability);
}

std::expected<void, std::string> atomic_write(const fs::path& target, std::string_view text, Replace replace,
                                              std::string_view tmp_tag, Durability durability) {
    return atomic_write(target, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), replace,
                        tmp_tag, durability);
}

}  // namespace kalemo
