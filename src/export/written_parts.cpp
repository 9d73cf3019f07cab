#include "export/written_parts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>

#include "lib/names.hpp"

namespace kalemo::exporting {

namespace fs = std::filesystem;

namespace {

// Device and inode, with size and change time: a file made since may get a freed inode back.
struct Identity {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t changed_ns;
    bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

struct Parts {
    std::mutex mutex;
    std::map<fs::path, Identity> written;
};

Parts& parts() {
    static Parts instance;
    return instance;
}

// The folder resolved (a part is known by where it really lies) joined with the file's own name.
fs::path key_of(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(dir, ec);
    return ec ? fs::path() : folder / name;
}

}  // namespace

void remember_written_part(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const fs::path key = key_of(path.parent_path(), path.filename().string());
    if (key.empty()) return;
    auto& state = parts();
    std::lock_guard lock(state.mutex);
    state.written[key] = identity_of(st);
}

void remove_written_part(const std::string& dir, const std::string& name) {
    if (!is_safe_component(name)) return;
    const fs::path key = key_of(dir, name);
    if (key.empty()) return;
    auto& state = parts();
    std::lock_guard lock(state.mutex);
    auto it = state.written.find(key);
    if (it == state.written.end()) return;
    struct stat st {};
    if (::lstat(key.c_str(), &st) == 0 && S_ISREG(st.st_mode) && identity_of(st) == it->second) ::unlink(key.c_str());
    state.written.erase(it);
}

}  // namespace kalemo::exporting
