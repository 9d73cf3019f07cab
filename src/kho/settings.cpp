#include "kho/settings.hpp"

#include <cstdlib>

#include "lib/settings_file.hpp"

namespace kalemo::kho {

namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool starts_with_host(std::string_view rest, std::string_view host) {
    if (!rest.starts_with(host)) return false;
    rest.remove_prefix(host.size());
    return rest.empty() || rest.front() == ':' || rest.front() == '/';
}

struct FileSettings {
    bool usable = true;  // false: present but not trustworthy or not readable as settings
    bool enabled = true;
    std::optional<std::string> base, token;
};

FileSettings read_file_settings(const std::filesystem::path& path) {
    FileSettings out;
    const SettingsFile settings = read_settings_file(path);
    if (settings.state == SettingsFile::State::absent) return out;  // no file: defaults
    if (settings.state == SettingsFile::State::untrusted) {
        out.usable = false;
        return out;
    }
    const Json& doc = settings.doc;
    if (auto it = doc.find("enabled"); it != doc.end()) {
        if (!it->is_boolean()) {
            out.usable = false;
            return out;
        }
        out.enabled = it->get<bool>();
    }
    for (auto [key, slot] : {std::pair{"base", &out.base}, std::pair{"token", &out.token}}) {
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) continue;
        if (!it->is_string()) {
            out.usable = false;
            return out;
        }
        *slot = it->get<std::string>();
    }
    return out;
}

}  // namespace

bool is_acceptable_base(const std::string& base) {
    std::string_view b = base;
    if (b.starts_with("https://")) return b.size() > 8;
    if (!b.starts_with("http://")) return false;
    b.remove_prefix(7);
    return starts_with_host(b, "127.0.0.1") || starts_with_host(b, "localhost") || starts_with_host(b, "[::1]");
}

StoreConfig read_store_config(const std::optional<std::filesystem::path>& config_folder) {
    FileSettings file;
    if (config_folder) file = read_file_settings(*config_folder / "store.json");
    if (!file.usable || !file.enabled) return {};
    std::optional<std::string> base = env("FOLIOFORGE2_KHO_BASE");
    if (!base) base = file.base;
    std::optional<std::string> token = env("FOLIOFORGE2_KHO_TOKEN");
    if (!token) token = file.token;
    if (!base || !token) return {};
    while (!base->empty() && base->back() == '/') base->pop_back();
    if (!is_acceptable_base(*base)) return {};
    return {.enabled = true, .settings = StoreSettings{*base, *token}};
}

}  // namespace kalemo::kho
