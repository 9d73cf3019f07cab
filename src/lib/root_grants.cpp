#include "lib/root_grants.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/message_text.hpp"
#include "lib/paths.hpp"
#include "lib/served_roots.hpp"
#include "lib/settings_file.hpp"

namespace kalemo {

namespace fs = std::filesystem;

namespace {

// Enough for every library, Mine, design and font folder a user keeps; the oldest go first.
constexpr std::size_t max_recorded = 256;

std::mutex record_mutex;  // one writer of the records at a time

fs::path resolved(const fs::path& path) {
    if (!path.is_absolute()) return {};
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? fs::path() : out;
}

std::optional<fs::path> record_path(std::string_view name) {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    return *dir / name;
}

// A record that others could have written is no record.
std::vector<fs::path> read_record(std::string_view name) {
    std::vector<fs::path> out;
    auto path = record_path(name);
    if (!path) return out;
    SettingsFile file = read_settings_file(*path);
    if (file.state != SettingsFile::State::present) return out;
    auto it = file.doc.find("folders");
    if (it == file.doc.end() || !it->is_array()) return out;
    for (const auto& entry : *it)
        if (entry.is_string()) out.emplace_back(entry.get<std::string>());
    return out;
}

std::optional<fs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    fs::path r = resolved(home);
    return r.empty() ? std::nullopt : std::optional(r);
}

// The folders the program itself lists: its data folder and the font folders it scans.
std::vector<fs::path> own_folders() {
    std::vector<fs::path> out;
    if (auto data = local_data_dir()) out.push_back(*data);
    if (auto temp = private_temp_dir()) out.push_back(*temp);
    out.emplace_back("/usr/share/fonts");
    out.emplace_back("/usr/local/share/fonts");
    if (auto home = home_folder()) {
        out.push_back(*home / ".fonts");
        out.push_back(*home / ".local/share/fonts");
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') out.push_back(fs::path(xdg) / "fonts");
    for (auto& folder : out)
        if (auto r = resolved(folder); !r.empty()) folder = r;
    return out;
}

// Folders of the operating system and what lies below them: never a library.
constexpr std::string_view system_trees[] = {"/proc", "/sys", "/dev",   "/etc",   "/boot",   "/run", "/var", "/bin",
                                             "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/usr", "/snap"};
// Folders that hold everyone's files: never a library themselves, though a folder below may be one.
constexpr std::string_view shared_tops[] = {"/home", "/media", "/mnt", "/opt", "/srv", "/tmp", "/root"};

bool is_system_folder(const fs::path& folder) {
    for (std::string_view tree : system_trees)
        if (is_within(folder, fs::path(tree))) return true;
    return std::ranges::any_of(shared_tops, [&](std::string_view top) { return folder == fs::path(top); });
}

bool within_any(const fs::path& folder, const std::vector<fs::path>& bases) {
    return std::ranges::any_of(bases, [&](const fs::path& base) { return !base.empty() && is_within(folder, base); });
}

}  // namespace

void add_to_folder_record(std::string_view name, const fs::path& folder) {
    fs::path chosen = resolved(folder);
    auto path = record_path(name);
    if (chosen.empty() || !path) return;
    std::lock_guard lock(record_mutex);
    std::vector<fs::path> folders = read_record(name);
    std::erase(folders, chosen);
    folders.push_back(chosen);
    if (folders.size() > max_recorded) folders.erase(folders.begin(), folders.end() - max_recorded);
    Json list = Json::array();
    for (const auto& f : folders) list.push_back(f.string());
    std::error_code ignored;
    fs::create_directories(path->parent_path(), ignored);
    // Best effort: without the record the choice still holds until the program ends.
    if (atomic_write(*path, Json{{"folders", list}}.dump())) ::chmod(path->c_str(), 0600);
}

bool folder_record_holds(std::string_view name, const fs::path& folder) {
    const fs::path r = resolved(folder);
    if (r.empty()) return false;
    std::lock_guard lock(record_mutex);
    const auto folders = read_record(name);
    return std::ranges::find(folders, r) != folders.end();
}

bool is_disk_root_or_system_folder(const fs::path& folder) {
    const fs::path r = resolved(folder);
    return r.empty() || r == r.root_path() || is_system_folder(r);
}

void record_chosen_folder(const fs::path& folder) { add_to_folder_record(chosen_folders_file_name, folder); }

std::expected<void, std::string> require_granted_root(const fs::path& folder) {
    // What is no folder is no root: the scan that asked refuses it in its own words.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    const fs::path r = resolved(folder);
    auto refused = [&] {
        return std::unexpected(fmt::format("{}: {}", not_a_chosen_folder, clip_for_message(folder.string())));
    };
    if (r.empty() || r == r.root_path()) return refused();
    const auto home = home_folder();
    if (home && r == *home) return refused();
    if (within_any(r, own_folders())) return {};
    if (is_system_folder(r)) return refused();
    std::vector<fs::path> chosen;
    {
        std::lock_guard lock(record_mutex);
        chosen = read_record(chosen_folders_file_name);
    }
    // A recorded "/" or home folder (a record from elsewhere) grants nothing.
    std::erase_if(chosen,
                  [&](const fs::path& c) { return c == c.root_path() || (home && c == *home) || is_system_folder(c); });
    if (within_any(r, chosen)) return {};
    return refused();
}

std::expected<void, std::string> serve_granted_root(const fs::path& folder) {
    auto granted = require_granted_root(folder);
    if (granted) serve_root(folder);
    return granted;
}

}  // namespace kalemo
