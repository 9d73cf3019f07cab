/*
 * Settles which key is used for saved designs: the built-in one when nothing else is configured,
 * the parsed setting when it is valid, and an error when it is present but unusable.
 */
#include "design/key.hpp"

#include <algorithm>

#include "lib/encoding.hpp"
#include "lib/settings_file.hpp"

namespace kalemo::design {

namespace {

std::optional<DesignKey> parse_key(std::string_view hex_text) {
    auto bytes = hex_decode(hex_text);
    // Wrong length fails just like a wrong digit, so the copy below fills the key exactly.
    if (!bytes || bytes->size() != DesignKey().size()) return std::nullopt;
    DesignKey key;
    std::ranges::copy(*bytes, key.begin());
    return key;
}

}  // namespace

// Dereferenced untested: the constant must keep decoding to exactly the key's size.
DesignKey default_design_key() { return *parse_key(default_design_key_hex); }

std::expected<DesignKey, std::string> design_key(const std::optional<std::filesystem::path>& config_folder) {
    if (!config_folder) return default_design_key();
    const SettingsFile settings = read_settings_file(*config_folder / settings_file_name);
    if (settings.state != SettingsFile::State::present) return default_design_key();
    auto it = settings.doc.find("designKey");
    if (it == settings.doc.end() || it->is_null()) return default_design_key();
    if (it->is_string())
        if (auto key = parse_key(it->get<std::string>())) return *key;
    // The key itself never goes into a message.
    return std::unexpected(std::string("Khóa mẫu `designKey` trong cài đặt không hợp lệ: cần 64 chữ số hệ 16"));
}

}  // namespace kalemo::design
