/*
 * Works out the application's folders from environment variables with fallbacks, and answers
 * questions about paths by their text. Only the private temporary folder is created here; the
 * data, config and documents paths are returned without checking that they exist.
 */
#include "lib/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lib/names.hpp"

namespace kalemo {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;  // XDG says relative values are ignored
    return p;
}

std::optional<fs::path> home_dir() { return env_path("HOME"); }

// With XDG_CONFIG_HOME unset and HOME=/home/u, ".config" gives /home/u/.config; without a usable
// HOME there is no answer.
std::optional<fs::path> xdg_dir(const char* variable, const char* fallback_below_home) {
    if (auto p = env_path(variable)) return p;
    if (auto home = home_dir()) return *home / fallback_below_home;
    return std::nullopt;
}

// A folder we own, not a link, with no access for group or others.
bool is_private_folder(const fs::path& p) {
    // lstat describes a link itself rather than its target, so a link fails the directory test.
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<fs::path> local_data_dir() {
    auto base = xdg_dir("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / app_identifier;
}

std::optional<fs::path> config_dir() {
    auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / app_identifier;
}

std::optional<fs::path> documents_dir() {
    if (auto p = env_path("XDG_DOCUMENTS_DIR")) return p;
    return home_dir();
}

fs::path system_temp_dir() {
    if (auto p = env_path("TMPDIR")) return *p;
    return "/tmp";
}

std::optional<fs::path> private_temp_dir() {
    fs::path dir;
    if (auto runtime = env_path("XDG_RUNTIME_DIR"))
        dir = *runtime / app_identifier;
    else
        dir = system_temp_dir() / (std::string(app_identifier) + "-" + std::to_string(geteuid()));
    // An existing folder is accepted here, but may belong to someone else or be open to others, so
    // the check that follows decides.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_folder(dir)) return std::nullopt;
    return dir;
}

// Compares whole components after normalising: "/a/b/../c" lies within "/a", while "/a/bc" does
// not lie within "/a/b". A folder counts as within itself.
bool is_within(const fs::path& path, const fs::path& folder) {
    auto p = path.lexically_normal();
    auto f = folder.lexically_normal();
    auto pi = p.begin();
    for (const auto& part : f) {
        if (part.empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != part) return false;
        ++pi;
    }
    return true;
}

std::string folder_category(const fs::path& folder, std::string_view fallback) {
    fs::path p = folder.lexically_normal();
    // "/photos/summer/" has an empty filename, so its parent path "/photos/summer" supplies
    // "summer"; "/" still has none and gets the fallback.
    if (p.filename().empty()) p = p.parent_path();
    std::string name = p.filename().string();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::string(fallback);
    return name;
}

}  // namespace kalemo
