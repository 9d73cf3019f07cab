/*
 * Checks paths and launches them through the desktop, and copies pictures by way of temporary
 * files. The open and reveal functions test the path first, then turn it into a URI for whichever
 * launcher the caller passes, so a path that fails its test is not launched. copy_file_pairs
 * prepares each destination's folder, skips pairs that already match and sends the rest through
 * copy_through_temporary, which checks the opened source before it creates anything. The shared
 * state is the current launcher, behind a mutex, and the atomic counter that numbers temporary
 * files.
 */
#include "lib/shell_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/leftovers.hpp"
#include "lib/message_text.hpp"
#include "lib/os_error.hpp"
#include "lib/paths.hpp"
#include "lib/root_grants.hpp"
#include "lib/unique_fd.hpp"

namespace kalemo {

namespace {

namespace fs = std::filesystem;

// ---- GIO ----

struct GErrorHolder {
    // GIO fills this only on failure and needs it null beforehand, so one holder can serve several
    // calls as long as none has failed yet.
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error ? std::string(error->message) : std::string("unknown error"); }
};

// Takes over one reference and adds none, so it must be given a reference the caller owns. A
// copied holder would drop that same reference twice.
template <class T>
struct GObjectPtr {
    T* ptr = nullptr;
    explicit GObjectPtr(T* p) : ptr(p) {}
    ~GObjectPtr() {
        if (ptr) g_object_unref(ptr);
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
};

class GioLauncher final : public ShellLauncher {
public:
    std::expected<void, std::string> open_uri(const std::string& uri) override {
        GErrorHolder e;
        if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e.error)) return std::unexpected(e.text());
        return {};
    }

    std::expected<void, std::string> show_items(const std::vector<std::string>& uris) override {
        GErrorHolder e;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e.error));
        if (!bus.ptr) return std::unexpected(e.text());
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
        // The call consumes the floating tuple, and building the tuple ends the builder, so
        // neither is released here. It blocks for at most 5000 ms.
        GVariant* reply = g_dbus_connection_call_sync(
            bus.ptr, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e.error);
        if (!reply) return std::unexpected(e.text());
        g_variant_unref(reply);
        return {};
    }

    std::expected<void, std::string> open_with_default_app(const std::string& uri) override {
        GErrorHolder e;
        GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
        GObjectPtr<GAppInfo> app(g_file_query_default_handler(file.ptr, nullptr, &e.error));
        if (!app.ptr) return std::unexpected(e.text());
        // A one-element list on the stack: the launch only reads it, so the file stays owned by
        // its holder and nothing needs freeing.
        GList files{file.ptr, nullptr, nullptr};
        if (!g_app_info_launch(app.ptr, &files, nullptr, &e.error)) return std::unexpected(e.text());
        return {};
    }
};

// Held while the pointer is read or swapped, not during a launch. Callers get their own
// shared_ptr, so a launcher replaced meanwhile lives until they are done.
std::mutex launcher_mutex;
std::shared_ptr<ShellLauncher> current_launcher;

// ---- files ----

bool read_full(int fd, unsigned char* buffer, std::size_t size, std::size_t& got) {
    // One read may return less than was asked, hence the loop. Success with got below size means
    // end of file, which both callers use to stop.
    got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::size_t chunk = 1 << 16;

// Whether two regular files of equal length hold the same bytes.
bool same_contents(const std::string& a, const std::string& b) {
    constexpr auto any_size = std::numeric_limits<std::uint64_t>::max();
    auto ra = open_regular_file(a, any_size);
    auto rb = open_regular_file(b, any_size);
    // A file that cannot be opened or read counts as different, so the pair goes on to the copy,
    // which settles success or failure.
    if (!ra || !rb) return false;
    const UniqueFd &fa = ra->fd, &fb = rb->fd;
    std::vector<unsigned char> ba(chunk), bb(chunk);
    for (;;) {
        std::size_t na = 0, nb = 0;
        if (!read_full(fa.get(), ba.data(), chunk, na) || !read_full(fb.get(), bb.data(), chunk, nb)) return false;
        if (na != nb || !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin())) return false;
        // A short block is the last one: 100000 bytes compare as 65536 and 34464. At an exact
        // multiple of the chunk, one more round reads 0 bytes from both and ends here.
        if (na < chunk) return true;
    }
}

bool already_there(const std::string& source, const std::string& destination) {
    struct stat s {
    }, d{};
    // The destination first: a new copy has none, and its source needs no look then.
    if (::stat(destination.c_str(), &d) != 0 || ::stat(source.c_str(), &s) != 0) return false;
    // One file under two names, through a hard link, a symbolic link or the same path, has nothing
    // to copy.
    if (s.st_dev == d.st_dev && s.st_ino == d.st_ino) return true;
    if (!S_ISREG(s.st_mode) || !S_ISREG(d.st_mode) || s.st_size != d.st_size) return false;
    return same_contents(source, destination);
}

// Numbers the copies within this process; together with the process id it keeps two copies onto
// one destination from sharing a temporary name.
std::atomic<unsigned long> copy_counter{0};
constexpr std::string_view copy_tag = ".kalemo-copy";

constexpr std::string_view kernel_trees[] = {"/proc", "/sys", "/dev"};
// Compared with the filesystem of the open descriptor, so they also catch such files where they
// are mounted outside the trees above.
constexpr long proc_magic = 0x9fa0;
constexpr long sysfs_magic = 0x62656572;

// What the page copies are photos and library pictures: the file the descriptor opened must
// hold one by its signature, and must not be one of the kernel's files (whose "regular"
// files hold a process's environment, keys and devices' state).
bool is_copyable_picture(int fd, const std::string& source) {
    struct statfs fsinfo {};
    if (::fstatfs(fd, &fsinfo) != 0 || fsinfo.f_type == proc_magic || fsinfo.f_type == sysfs_magic) return false;
    std::error_code ec;
    // Links are resolved first: a picture-named link into /proc would otherwise seem to lie in its
    // own folder.
    const fs::path real = fs::canonical(source, ec);
    if (ec) return false;
    for (std::string_view tree : kernel_trees)
        if (is_within(real, fs::path(tree))) return false;
    std::vector<unsigned char> head(picture_head_bytes);
    // pread leaves the file offset at 0, so the copy that follows still begins with the first
    // byte.
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got <= 0) return false;
    // Cut to the bytes really read, so a short file is not judged with the buffer's zeros behind
    // it.
    head.resize(static_cast<std::size_t>(got));
    return is_image_content(head);
}

// Copies through "<destination>.kalemo-copy.<pid>.<n>" and a rename.
bool copy_through_temporary(const std::string& source, const std::string& destination) {
    // O_NONBLOCK: opening a FIFO would otherwise wait, on the main thread, for a writer.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!is_copyable_picture(in.get(), source)) return false;
    // The flag was needed for the open alone; now that the source is known to be a regular file,
    // reads go back to blocking mode.
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;

    // Only a regular file (or a link, which the rename replaces itself) is ever replaced: a
    // device or FIFO at the destination stays what it is.
    struct stat there {};
    if (::lstat(destination.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) return false;
    // The third copy of process 812 onto /p/a.jpg writes /p/a.jpg.kalemo-copy.812.3. Lying in the
    // same folder lets the rename replace the destination in one step.
    const std::string temp = fmt::format("{}{}.{}.{}", destination, copy_tag, ::getpid(), ++copy_counter);
    // O_EXCL refuses a name that exists, and the return below comes before fail is defined, so a
    // file this call did not create is never unlinked.
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0) return false;
    auto fail = [&] {
        ::unlink(temp.c_str());
        return false;
    };
    std::vector<unsigned char> buffer(chunk);
    for (;;) {
        std::size_t got = 0;
        if (!read_full(in.get(), buffer.data(), chunk, got)) return fail();
        if (got > 0 && !write_all(out.get(), std::span(buffer.data(), got))) return fail();
        if (got < chunk) break;
    }
    // Not synced: the source is still there, and syncing each copy on the main thread would
    // stall the window for as long as the disk takes.
    if (out.close_now() != 0) return fail();
    if (::rename(temp.c_str(), destination.c_str()) != 0) return fail();
    return true;
}

}  // namespace

std::shared_ptr<ShellLauncher> make_gio_launcher() { return std::make_shared<GioLauncher>(); }

std::shared_ptr<ShellLauncher> shell_launcher() {
    std::lock_guard lock(launcher_mutex);
    // Made on first use, and again after set_shell_launcher was given null.
    if (!current_launcher) current_launcher = make_gio_launcher();
    return current_launcher;
}

void set_shell_launcher(std::shared_ptr<ShellLauncher> launcher) {
    std::lock_guard lock(launcher_mutex);
    current_launcher = std::move(launcher);
}

std::string file_uri(const std::string& path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    char* uri = g_file_get_uri(file.ptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

std::expected<void, std::string> open_folder_in_explorer(const std::string& path, ShellLauncher& launcher) {
    // Launching a file's default handler would open (or run) the file itself.
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec))
        return std::unexpected(fmt::format("Không thấy thư mục: {}", clip_for_message(path)));
    if (auto opened = launcher.open_uri(file_uri(path)); !opened)
        return std::unexpected(fmt::format("Mở thư mục lỗi: {}", opened.error()));
    return {};
}

std::expected<void, std::string> reveal_in_explorer(const std::string& path, ShellLauncher& launcher) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::unexpected(fmt::format("Không thấy file: {}", clip_for_message(path)));
    if (launcher.show_items({file_uri(path)})) return {};
    // No file manager answered: show the folder that holds the item.
    std::error_code ec;
    // Made absolute first: a bare "a.jpg" has an empty parent, while "/home/u/a.jpg" gives
    // "/home/u".
    fs::path parent = fs::absolute(fs::path(path), ec).parent_path();
    if (ec || parent.empty()) parent = fs::path(path).parent_path();
    if (auto opened = launcher.open_uri(file_uri(parent.string())); !opened)
        return std::unexpected(fmt::format("Mở thư mục lỗi: {}", opened.error()));
    return {};
}

std::expected<void, std::string> open_in_image_editor(const std::string& path, ShellLauncher& launcher) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::unexpected(fmt::format("File not found: {}", clip_for_message(path)));
    // The type check turns away a folder named "x.png", which the extension alone would let
    // through.
    if (!S_ISREG(st.st_mode) || !has_extension_in(path, editor_image_extensions))
        return std::unexpected(fmt::format("Not an image file: {}", clip_for_message(path)));
    return launcher.open_with_default_app(file_uri(path));
}

std::vector<std::string> copy_file_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> failed;
    std::set<fs::path> folders;
    for (const auto& [source, destination] : pairs) {
        // Each folder once a call: it is made, and what a copy killed midway left there goes
        // first, in a folder the user gave the program.
        fs::path parent = fs::path(destination).parent_path();
        // insert reports true only for a folder not met before in this call. A destination without
        // a folder part skips the step.
        if (!parent.empty() && folders.insert(parent).second) {
            std::error_code ec;
            fs::create_directories(parent, ec);  // a failure shows in the copy below
            // The grant decides only about the cleanup; the copy goes ahead either way.
            if (require_granted_root(parent)) remove_leftover_temporaries(parent, {copy_tag}, false);
        }
        if (already_there(source, destination)) continue;
        if (!copy_through_temporary(source, destination)) failed.push_back(destination);
    }
    return failed;
}

std::expected<double, std::string> file_mtime_millis(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error_text());
    if (st.st_mtim.tv_sec < 0)
        return std::unexpected(std::string("modification time is before 1970-01-01 00:00:00 UTC"));
    // 1700000000 s and 500000000 ns make 1700000000.5 s, answered as 1700000000500.0.
    const double seconds = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return seconds * 1000.0;
}

}  // namespace kalemo
