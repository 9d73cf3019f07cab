#include "project/project_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "lib/dir_walk.hpp"
#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/leftovers.hpp"
#include "lib/message_text.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"
#include "lib/settings_file.hpp"

namespace kalemo::project {

namespace fs = std::filesystem;

namespace {

// Removes from `folder` the temporary files of saves of `target_name` (the exact name
// pattern of the atomic write, nothing else) whose process is gone: a save killed
// mid-write leaves one, and nothing else would ever remove it. Temporary files of this
// process and of other running ones may be saves in progress and stay.
void remove_leftover_saves(const fs::path& folder, const std::function<bool(std::string_view)>& of_target) {
    auto walk = DirWalk::open(folder);
    if (!walk) return;
    while (auto entry = collect_dir_entries(*walk)) {
        if (entry->type != EntryType::regular || !of_target(entry->name)) continue;
        ::unlink(entry->path.c_str());
    }
}

bool digits_only(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

void remove_leftover_temporaries(const fs::path& project) {
    const std::string name = project.filename().string();
    if (name.empty()) return;
    auto leftover = [](std::optional<long> pid) { return pid && *pid != ::getpid() && !process_alive(*pid); };
    remove_leftover_saves(project.parent_path(),
                          [&](std::string_view entry) { return leftover(temporary_writer_pid(entry, name)); });
    // The project's backups ("<name>.backup-<k>") are saved the same way in their folder.
    const std::string backup_prefix = name + ".backup-";
    remove_leftover_saves(project.parent_path() / backup_folder_name, [&](std::string_view entry) {
        if (!entry.starts_with(backup_prefix)) return false;
        const auto tmp = entry.find(".tmp.", backup_prefix.size());
        if (tmp == std::string_view::npos) return false;
        const std::string_view backup = entry.substr(0, tmp);
        return digits_only(backup.substr(backup_prefix.size())) && leftover(temporary_writer_pid(entry, backup));
    });
}

std::expected<std::string, std::string> open_project_file(const std::string& path) {
    auto text = read_file_text(path, read_limit::project);
    if (!text) return std::unexpected("Mở lỗi: " + text.error());
    if (!is_valid_utf8(*text)) return std::unexpected("Mở lỗi: " + std::string(not_utf8_text));
    if (!is_json_object_text(*text)) return std::unexpected("Mở lỗi: " + std::string(not_a_json_document));
    remove_leftover_temporaries(path);
    return std::move(*text);
}

namespace {

// The folders the program keeps for itself: its settings and the record of the folders the
// user chose, its data (caches, the store, library packs, the web view's storage), its private
// temporaries, and the template builder whose script it runs.
std::vector<fs::path> program_folders() {
    std::vector<fs::path> folders;
    for (auto folder : {config_dir(), local_data_dir(), private_temp_dir()})
        if (folder) folders.push_back(std::move(*folder));
    // A builder named as the disk's root or the home folder (or above it) would close every
    // folder to albums: it guards only a folder of its own.
    const char* home = std::getenv("HOME");
    if (std::string builder = builder_dir_setting();
        !builder.empty() && fs::path(builder).is_absolute() && !is_within(home ? home : "/", builder))
        folders.emplace_back(std::move(builder));
    return folders;
}

bool in_program_folder(const fs::path& target) {
    std::error_code ec;
    const fs::path real_target = fs::weakly_canonical(target, ec);
    if (ec) return false;
    return std::ranges::any_of(program_folders(), [&](const fs::path& folder) {
        std::error_code unresolved;
        const fs::path real = fs::weakly_canonical(folder, unresolved);
        return !unresolved && is_within(real_target, real);
    });
}

}  // namespace

std::expected<void, std::string> save_project_file(const std::string& path, const std::string& content) {
    const fs::path target(path);
    // A relative path would land wherever the process happens to run.
    if (!target.is_absolute())
        return std::unexpected("Lưu lỗi: đường dẫn không phải đường dẫn tuyệt đối: " + clip_for_message(path));
    // A save the page names must never stand in for the settings, a cache entry or the
    // builder's script; an album goes wherever else the user picked.
    if (in_program_folder(target))
        return std::unexpected("Lưu lỗi: không lưu vào thư mục riêng của chương trình: " + clip_for_message(path));
    if (target.has_parent_path()) {
        std::error_code ignored;  // the write below reports what matters
        fs::create_directories(target.parent_path(), ignored);
    }
    auto written = atomic_write(target, content, Replace::existing, ".tmp");
    if (!written) return std::unexpected("Lưu lỗi: " + written.error());
    return {};
}

std::optional<std::string> find_startup_project(const std::vector<std::string>& command_line) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const std::string& arg = command_line[i];
        if (!is_valid_utf8(arg)) continue;
        const std::string lower = ascii_lower(arg);
        if (!lower.ends_with(".album") && lower.find(".album.backup-") == std::string::npos) continue;
        struct stat st {};
        if (::stat(arg.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(arg, ec);
        return ec ? arg : absolute.string();
    }
    return std::nullopt;
}

}  // namespace kalemo::project
