/*
 * Keeps one process-wide list of folders and answers whether a path lies inside one of them. Roots
 * and queried paths go through the same resolution before they are compared, so a link inside a
 * root that leads elsewhere is judged by its target. The list lives only in memory, and while it
 * is empty every path is refused.
 */
#include "lib/served_roots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "lib/paths.hpp"

namespace kalemo {

namespace fs = std::filesystem;

namespace {

struct Roots {
    std::mutex mutex;
    std::vector<fs::path> roots;
};

Roots& roots() {
    static Roots instance;
    return instance;
}

// Links and ".." resolved for the part that exists; empty when the path is relative or cannot be resolved.
fs::path resolved(const fs::path& path) {
    if (!path.is_absolute()) return {};
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : out;
}

}  // namespace

void serve_root(const fs::path& root) {
    fs::path r = resolved(root);
    // A relative or unresolvable root is dropped without a report, so paths below it stay refused.
    if (r.empty()) return;
    auto& state = roots();
    std::lock_guard lock(state.mutex);
    if (std::ranges::find(state.roots, r) == state.roots.end()) state.roots.push_back(std::move(r));
}

bool is_served_path(const fs::path& path) {
    fs::path p = resolved(path);
    if (p.empty()) return false;
    auto& state = roots();
    // Resolving reads the disk, so it is done before the lock is taken.
    std::lock_guard lock(state.mutex);
    return std::ranges::any_of(state.roots, [&](const fs::path& root) { return is_within(p, root); });
}

std::expected<void, std::string> require_served_path(const fs::path& path) {
    if (is_served_path(path)) return {};
    return std::unexpected(fmt::format("{}: {}", not_a_library_item, path.string()));
}

void forget_served_roots() {
    auto& state = roots();
    std::lock_guard lock(state.mutex);
    state.roots.clear();
}

}  // namespace kalemo
