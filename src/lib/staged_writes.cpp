/*
 * Puts a batch of files into place together. Each file is written under a fresh name beside its
 * target and listed in m_files; commit renames them over their targets one by one, noting where
 * each earlier file was kept, so that a failure can be undone from those notes. An entry with an
 * empty staged path is in place already, and the destructor passes it over. The destructor takes
 * no lock, so other threads must be done by then.
 */
#include "lib/staged_writes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "lib/os_error.hpp"

namespace kalemo {

namespace fs = std::filesystem;

namespace {

// Shared by the whole process, so two batches with the same tag never draw the same number.
std::atomic<std::uint64_t> staged_counter{0};

}  // namespace

StagedWrites::StagedWrites(std::string tag, Durability durability) : m_tag(std::move(tag)), m_durability(durability) {}

StagedWrites::~StagedWrites() {
    for (const auto& file : m_files)
        if (!file.staged.empty()) ::unlink(file.staged.c_str());
}

// The suffix goes onto the full path, so the new file lies in the target's own folder. With tag
// ".new", process 41 and the counter at 6, "a/b.json" gives "a/b.json.new.41.7".
fs::path StagedWrites::fresh_name(const fs::path& target) const {
    fs::path name = target;
    name += m_tag + "." + std::to_string(::getpid()) + "." + std::to_string(++staged_counter);
    return name;
}

std::expected<void, std::string> StagedWrites::stage(const fs::path& target, std::span<const unsigned char> bytes) {
    fs::path staged = fresh_name(target);
    auto written = atomic_write(staged, bytes, Replace::never, ".tmp", m_durability);
    if (!written) return std::unexpected(written.error());
    // Taken only after the write, so slow disk work in one thread does not hold up the others.
    std::lock_guard lock(m_mutex);
    auto same = std::ranges::find(m_files, target, &Staged::target);
    if (same != m_files.end()) {
        ::unlink(same->staged.c_str());
        same->staged = std::move(staged);
    } else {
        m_files.push_back({target, std::move(staged)});
    }
    return {};
}

// The file at the target, if any, is first given a second name (a hard link, so the target
// never goes missing; a rename where links are refused), then the staged file is renamed over it.
std::expected<StagedWrites::Placed, int> StagedWrites::place(const Staged& file) const {
    Placed placed{file.target, {}};
    struct stat st {};
    // lstat sees a link itself, not what it points to. A folder is left to the plain rename below,
    // which the system refuses.
    if (::lstat(file.target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        placed.earlier = fresh_name(file.target);
        bool linked = ::link(file.target.c_str(), placed.earlier.c_str()) == 0;
        if (!linked && ::rename(file.target.c_str(), placed.earlier.c_str()) != 0) return std::unexpected(errno);
        if (::rename(file.staged.c_str(), file.target.c_str()) != 0) {
            // Saved first, since the undo calls may overwrite errno.
            const int error = errno;
            if (linked)
                ::unlink(placed.earlier.c_str());
            else
                ::rename(placed.earlier.c_str(), file.target.c_str());
            return std::unexpected(error);
        }
        return placed;
    }
    if (::rename(file.staged.c_str(), file.target.c_str()) != 0) return std::unexpected(errno);
    return placed;
}

std::expected<void, std::string> StagedWrites::commit() {
    std::lock_guard lock(m_mutex);
    std::vector<Placed> placed;
    for (auto& file : m_files) {
        auto done = place(file);
        if (!done) {
            // Undone newest first: each target is back to what it was before this commit.
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                // If "a" and "./a" were both staged, the second's earlier file is the first's new
                // one; going backwards ends at the original.
                if (it->earlier.empty())
                    ::unlink(it->target.c_str());
                else
                    ::rename(it->earlier.c_str(), it->target.c_str());
            }
            return std::unexpected(os_error_text(done.error()));
        }
        placed.push_back(std::move(*done));
        file.staged.clear();
    }
    // Kept until every target is in place, because the undo above needs them.
    for (const auto& done : placed)
        if (!done.earlier.empty()) ::unlink(done.earlier.c_str());
    return {};
}

std::uint64_t StagedWrites::size() const {
    std::lock_guard lock(m_mutex);
    return m_files.size();
}

}  // namespace kalemo
