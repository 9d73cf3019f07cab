#include "design/design_files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "lib/leftovers.hpp"
#include "lib/root_grants.hpp"
#include "lib/encoding.hpp"
#include "lib/file_signatures.hpp"
#include "lib/files.hpp"
#include "lib/names.hpp"
#include "lib/os_error.hpp"

namespace kalemo::design {

namespace fs = std::filesystem;

namespace {

// Enough for any real folder; a folder holding more designs of one name than this is
// refused instead of searched for ever.
constexpr int max_name_tries = 100000;

bool is_forbidden_char(unsigned char c) {
    return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
           c == '|';
}

// The code point starting at `at` and its length in bytes; the text is valid UTF-8.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (b(0) < 0x80) return {b(0), 1};
    if (b(0) < 0xE0) return {char32_t(b(0) & 0x1F) << 6 | (b(1) & 0x3F), 2};
    if (b(0) < 0xF0) return {char32_t(b(0) & 0x0F) << 12 | char32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F), 3};
    return {char32_t(b(0) & 0x07) << 18 | char32_t(b(1) & 0x3F) << 12 | char32_t(b(2) & 0x3F) << 6 | (b(3) & 0x3F), 4};
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = decode_at(text, begin);
        if (!is_unicode_space(c)) break;
        begin += length;
    }
    std::size_t end = begin;  // just after the last character that is not space
    for (std::size_t at = begin; at < text.size();) {
        auto [c, length] = decode_at(text, at);
        at += length;
        if (!is_unicode_space(c)) end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string candidate_name(const std::string& stem, int k) {
    return k == 1 ? stem + std::string(design_extension) : fmt::format("{} ({}){}", stem, k, design_extension);
}

bool name_taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::string sanitize_design_name(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    for (char c : name) replaced += is_forbidden_char(static_cast<unsigned char>(c)) ? '_' : c;
    // Text from JSON is valid UTF-8; anything else is treated as bytes, not decoded.
    std::string trimmed = is_valid_utf8(replaced) ? trim_unicode_space(replaced) : replaced;
    return trimmed.empty() ? "mau" : trimmed;
}

char design_kind_byte(std::string_view kind) {
    if (kind == "page") return kind_page;
    if (kind == "typo") return kind_typo;
    return kind_album;
}

std::expected<std::string, std::string> write_design_file(const DesignWrite& request, const DesignKey& key) {
    std::error_code ec;
    fs::create_directories(request.dir, ec);
    if (ec) return std::unexpected(fmt::format("Không tạo được thư mục kho: {}", os_error_text(ec)));

    Bytes thumbnail;
    if (request.thumb_b64 && !request.thumb_b64->empty()) {
        auto decoded = base64_decode_strict(*request.thumb_b64);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        thumbnail = std::move(*decoded);
    }
    auto container = write_design_container(request.json, design_kind_byte(request.kind), thumbnail, key);
    if (!container) return std::unexpected(std::move(container.error()));

    const std::string stem = sanitize_design_name(request.name);
    if (!is_safe_component(candidate_name(stem, 1)))
        return std::unexpected(fmt::format("Tên file không hợp lệ: {}", request.name));
    const std::string taken_text = os_error_text(EEXIST);
    // What a save killed midway left in the user's design folder goes first.
    if (require_granted_root(request.dir)) remove_leftover_temporaries(request.dir, {".tmp"}, false);
    for (int k = 1; k <= max_name_tries; ++k) {
        const fs::path target = fs::path(request.dir) / candidate_name(stem, k);
        if (name_taken(target)) continue;
        // Claimed without replacing: a name that appeared since the check moves on to the next.
        auto written = atomic_write(target, *container, Replace::never);
        if (written) return target.string();
        if (written.error() != taken_text) return std::unexpected(fmt::format("Lưu mẫu lỗi: {}", written.error()));
    }
    return std::unexpected(fmt::format("Lưu mẫu lỗi: {}", taken_text));
}

std::expected<std::string, std::string> read_design_file(const fs::path& path, const DesignKey& key) {
    auto bytes = read_file_bytes(path, max_design_file_size);
    if (!bytes) return std::unexpected(fmt::format("Không đọc được mẫu: {}", bytes.error()));
    auto text = read_design_container(*bytes, key);
    // A plain file without the container's magic is read as it stands: it must be a JSON template.
    if (text && !is_json_object_text(*text))
        return std::unexpected(fmt::format("Không đọc được mẫu: {}", not_a_json_document));
    return text;
}

}  // namespace kalemo::design
