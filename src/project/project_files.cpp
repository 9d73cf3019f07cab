#include "project/project_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "lib/dir_walk.hpp"
#include "lib/file_signatures.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/leftovers.hpp"
#include "lib/message_text.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"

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

bool in_configuration_folder(const fs::path& target) {
    auto config = config_dir();
    if (!config) return false;
    std::error_code ec;
    const fs::path real_config = fs::weakly_canonical(*config, ec);
    if (ec) return false;
    const fs::path real_target = fs::weakly_canonical(target, ec);
    return !ec && is_within(real_target, real_config);
}

}  // namespace

std::expected<void, std::string> save_project_file(const std::string& path, const std::string& content) {
    const fs::path target(path);
    // A relative path would land wherever the process happens to run.
    if (!target.is_absolute())
        return std::unexpected("Lưu lỗi: đường dẫn không phải đường dẫn tuyệt đối: " + clip_for_message(path));
    // The settings and the record of the folders the user chose live there: a save the page
    // names must never stand in for them.
    if (in_configuration_folder(target))
        return std::unexpected("Lưu lỗi: không lưu vào thư mục cấu hình của chương trình: " + clip_for_message(path));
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
