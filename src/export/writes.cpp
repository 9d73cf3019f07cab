#include "export/writes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "export/folder.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"
#include "lib/files.hpp"
#include "lib/leftovers.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"
#include "lib/root_grants.hpp"
#include "lib/try.hpp"

namespace kalemo::exporting {

namespace fs = std::filesystem;

namespace {

constexpr int max_element_names = 999;
constexpr std::string_view bad_element_text = "Đường dẫn element không hợp lệ";

std::string_view trim_ascii_space(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// White space around the text is the page's line ends, not data.
std::expected<std::vector<unsigned char>, std::string> decode_named(const std::string& name, const std::string& b64) {
    auto bytes = base64_decode_strict(trim_ascii_space(b64));
    if (!bytes) return std::unexpected(name + ": " + bytes.error());
    return bytes;
}

// The folder's final named component: a trailing "/" or "." is passed over, ".." names none.
std::string last_folder_name(const std::string& dir) {
    fs::path path(dir);
    while (!path.empty() && (path.filename().empty() || path.filename() == ".") && path.has_relative_path())
        path = path.parent_path();
    const std::string name = path.filename().string();
    return name == ".." ? "" : name;
}

bool is_element_request(const std::string& dir, const std::string& name) {
    const std::string folder = last_folder_name(dir);
    if (!is_valid_utf8(folder) || ascii_lower(folder) != "element") return false;
    return ascii_lower(name).ends_with(".png") && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos && is_safe_component(name);
}

}  // namespace

// What a write into the folder that was killed midway left (a temporary file of a process that
// is gone) is removed first: nothing else would. Only in a folder the user gave the program
// (an export or Mine folder chosen in its dialog, or its own): elsewhere the files are not its.
std::expected<void, std::string> create_folder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format("Tạo thư mục lỗi: {}", os_error_text(ec)));
    if (require_granted_root(dir)) remove_leftover_temporaries(dir, {".tmp"}, false);
    return {};
}

std::expected<void, std::string> check_file_name(const std::string& name) {
    if (!is_safe_component(name)) return std::unexpected(fmt::format("Tên file không hợp lệ: {}", name));
    return {};
}

std::expected<std::string, std::string> write_user_element(const std::string& dir, const std::string& name,
                                                           const std::string& b64) {
    if (!is_element_request(dir, name)) return std::unexpected(std::string(bad_element_text));
    KALEMO_TRY(bytes, decode_named(name, b64));
    static constexpr unsigned char png_start[] = {0x89, 0x50, 0x4E, 0x47};
    if (bytes.size() < 4 || !std::equal(std::begin(png_start), std::end(png_start), bytes.begin()))
        return std::unexpected(std::string("Không phải ảnh PNG"));
    KALEMO_TRY_VOID(create_folder(dir));
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string taken_text = os_error_text(EEXIST);
    for (int k = 1; k <= max_element_names; ++k) {
        const std::string candidate = k == 1 ? name : fmt::format("{} ({}).png", stem, k);
        const fs::path target = fs::path(dir) / candidate;
        // Claimed without replacing, through a temporary file: a failed write leaves nothing.
        auto written = atomic_write(target, bytes, Replace::never);
        if (written) return target.string();
        if (written.error() != taken_text) return std::unexpected(candidate + ": " + written.error());
    }
    return std::unexpected(fmt::format("{}: trùng tên quá nhiều", name));
}

}  // namespace kalemo::exporting
