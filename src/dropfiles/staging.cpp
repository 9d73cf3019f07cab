/*
 * Stores bytes in the staging folder under a name derived from an untidy one. The name is cut to
 * its last component and filtered into a stem and an extension, and then stage_bytes reuses,
 * creates or renames by content. The same bytes under the same name therefore give the same path
 * again, and a file already there is not overwritten. Callers get the folder from
 * ensure_staging_dir first, since stage_bytes itself does not create it.
 */
#include "dropfiles/staging.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <system_error>

#include "lib/encoding.hpp"
#include "lib/files.hpp"
#include "lib/os_error.hpp"
#include "lib/names.hpp"
#include "lib/paths.hpp"
#include "lib/message_text.hpp"
#include "lib/unicode.hpp"

namespace fs = std::filesystem;

namespace kalemo::dropfiles {

namespace {

// Both kinds of slash separate, on any platform. A name ending in one gives an empty component,
// which later becomes "img.jpg".
std::string_view last_component(std::string_view name) {
    auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Splits at the last '.', except a leading one: ".jpg" is a stem without extension.
std::pair<std::string_view, std::string_view> split_name(std::string_view name) {
    auto file = last_component(name);
    auto dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {file, {}};
    return {file.substr(0, dot), file.substr(dot + 1)};
}

// The same recipe is repeated in the tests; changing it also stops earlier hash-named copies from
// being found again.
std::string hash_hex(std::span<const unsigned char> bytes) {
    SipHasher13 h;
    h.write_u64(bytes.size());
    h.write(bytes);
    return fmt::format("{:x}", h.finish());
}

// A file that cannot be read counts as different.
bool same_bytes(const fs::path& file, std::span<const unsigned char> bytes) {
    auto existing = read_file_bytes(file, bytes.size());
    return existing && std::ranges::equal(*existing, bytes);
}

}  // namespace

std::expected<fs::path, std::string> ensure_staging_dir() {
    auto data = local_data_dir();
    if (!data) return std::unexpected(std::string("Không tìm thấy thư mục dữ liệu của người dùng"));
    fs::path dir = *data / staging_folder_name;
    std::error_code ec;
    // An existing folder is no error, so this may run before each staging.
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    return dir;
}

std::string staged_stem(std::string_view name) {
    auto [stem, ext] = split_name(name);
    (void)ext;
    std::string out;
    if (!is_valid_utf8(stem)) {
        // Not text: only the ASCII letters and digits survive.
        for (char c : stem)
            if (g_ascii_isalnum(c) || c == '-' || c == '_') out += c;
    } else {
        for (std::size_t at = 0; at < stem.size();) {
            const std::size_t start = at;
            const char32_t c = *next_utf8_char(stem, at);
            // The text was checked as UTF-8 above, so each decode succeeds and moves `at` past one
            // character; its bytes are copied whole.
            if (is_letter(c) || is_decimal_digit(c) || c == '-' || c == '_') out.append(stem.substr(start, at - start));
        }
    }
    return out.empty() ? "img" : out;
}

std::string staged_extension(std::string_view name) {
    auto [stem, ext] = split_name(name);
    (void)stem;
    std::string out;
    // Filters before counting: dropped characters do not use up the ten places. Case is kept.
    for (char c : ext)
        if (g_ascii_isalnum(c) && out.size() < 10) out += c;
    return out.empty() ? "jpg" : out;
}

// `folder` must come without a trailing separator, or the parent comparison below fails. With
// "a.jpg" holding other bytes, the new ones go to "a-<hash>.jpg"; if that too holds other bytes,
// the call fails with EEXIST.
std::expected<fs::path, std::string> stage_bytes(const fs::path& folder, std::string_view name,
                                                 std::span<const unsigned char> bytes) {
    std::string stem = staged_stem(name);
    std::string ext = staged_extension(name);
    fs::path candidate = folder / fmt::format("{}.{}", stem, ext);
    std::error_code ec;
    if (fs::exists(candidate, ec)) {
        if (same_bytes(candidate, bytes)) return candidate;
        candidate = folder / fmt::format("{}-{}.{}", stem, hash_hex(bytes), ext);
    }
    // The name is built from safe parts, but the file must still land in the folder.
    if (candidate.parent_path() != folder)
        return std::unexpected(fmt::format("Tên file không hợp lệ: {}", clip_for_message(name)));
    if (fs::exists(candidate, ec)) {
        if (same_bytes(candidate, bytes)) return candidate;
        return std::unexpected(os_error_text(EEXIST));
    }
    // Replace::never matters because another process can create the file after the checks above.
    auto written = atomic_write(candidate, bytes, Replace::never, ".staging");
    if (!written) {
        // Another drop may have claimed the name with these very bytes meanwhile.
        if (same_bytes(candidate, bytes)) return candidate;
        return std::unexpected(written.error());
    }
    return candidate;
}

bool is_in_temp_dir(const fs::path& path) {
    fs::path temp = system_temp_dir();
    // Without a known temporary folder no path counts as temporary, so the bridge passes paths on
    // unstaged.
    if (temp.empty()) return false;
    return is_within(path, temp);
}

}  // namespace kalemo::dropfiles
