#include "project/project_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/names.hpp"

namespace kalemo::project {

namespace fs = std::filesystem;

std::expected<std::string, std::string> open_project_file(const std::string& path) {
    auto text = read_file_text(path);
    if (!text) return std::unexpected("Mở lỗi: " + text.error());
    if (!is_valid_utf8(*text)) return std::unexpected(std::string("Mở lỗi: stream did not contain valid UTF-8"));
    return std::move(*text);
}

std::expected<void, std::string> save_project_file(const std::string& path, const std::string& content) {
    const fs::path target(path);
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
