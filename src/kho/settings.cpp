/*
 * Decides whether the store is on, and with which base address and token. read_store_config merges
 * store.json with two environment variables, which win over the file, and lets libcurl's URL
 * parser judge the resulting address. Until take_store_environment has run, env reads the live
 * environment; afterwards it reads the copy kept under a mutex. Anything missing or unusable ends
 * in a disabled StoreConfig that does not say why.
 */
#include "kho/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "lib/settings_file.hpp"

namespace kalemo::kho {

namespace {

constexpr const char* base_variable = "FOLIOFORGE2_KHO_BASE";
constexpr const char* token_variable = "FOLIOFORGE2_KHO_TOKEN";

// The mutex guards the other members. `taken` tells "not moved yet" from "moved, but the variable
// was not set", which an empty optional alone could not.
struct KeptEnvironment {
    std::mutex mutex;
    bool taken = false;
    std::optional<std::string> base, token;
};

KeptEnvironment& kept_environment() {
    static KeptEnvironment kept;
    return kept;
}

// A variable set to an empty text counts as unset, so the file's value can still apply. The value
// is copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> live_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// Once taken at start, the values live only in the program's memory.
std::optional<std::string> env(const char* name) {
    auto& kept = kept_environment();
    std::lock_guard lock(kept.mutex);
    // Read under the lock, so a concurrent take_store_environment cannot remove the variables
    // halfway through.
    if (!kept.taken) return live_env(name);
    return std::string_view(name) == base_variable ? kept.base : kept.token;
}

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libcurl allocates the text, so it is copied and then released with curl_free. A part the address
// lacks comes back as nullopt, which callers use as a test for its presence.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

struct FileSettings {
    bool usable = true;  // false: present but not trustworthy or not readable as settings
    bool enabled = true;
    std::optional<std::string> base, token;
};

FileSettings read_file_settings(const std::filesystem::path& path) {
    FileSettings out;
    const SettingsFile settings = read_settings_file(path);
    // With no file the store stays enabled, so the environment alone can configure it.
    if (settings.state == SettingsFile::State::absent) return out;  // no file: defaults
    if (settings.state == SettingsFile::State::untrusted) {
        out.usable = false;
        return out;
    }
    const Json& doc = settings.doc;
    // A member of the wrong type rejects the whole file: {"enabled": "false"} switches the store
    // off because the value is a text, not because of what it says.
    if (auto it = doc.find("enabled"); it != doc.end()) {
        if (!it->is_boolean()) {
            out.usable = false;
            return out;
        }
        out.enabled = it->get<bool>();
    }
    for (auto [key, slot] : {std::pair{"base", &out.base}, std::pair{"token", &out.token}}) {
        auto it = doc.find(key);
        // null counts as a missing member, not as a wrong type.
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

void take_store_environment() {
    auto& kept = kept_environment();
    std::lock_guard lock(kept.mutex);
    // A second call finds the variables already unset and so clears the kept values, unless they
    // were set again in between.
    kept.taken = true;
    kept.base = live_env(base_variable);
    kept.token = live_env(token_variable);
    ::unsetenv(base_variable);
    ::unsetenv(token_variable);
}

namespace {

// https, or http to the loopback host; judged by libcurl's own reading of the address, so
// the host checked is the host the request goes to ("http://127.0.0.1:1@other:80" goes to "other").
bool is_secure_or_loopback(CURLU* url) {
    auto scheme = url_part(url, CURLUPART_SCHEME);
    auto host = url_part(url, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return false;
    if (*scheme == "https") return true;
    return *scheme == "http" && (*host == "127.0.0.1" || *host == "localhost" || *host == "[::1]");
}

}  // namespace

bool is_acceptable_base(const std::string& base) {
    Url url(curl_url(), &curl_url_cleanup);
    // Without flags libcurl rejects an address that has no scheme, so a bare host name fails here.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return false;
    // Request paths are appended to the base: a query or fragment would swallow them, and
    // credentials belong in no address.
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        if (url_part(url.get(), part)) return false;
    return is_secure_or_loopback(url.get());
}

bool is_secure_address(const std::string& address) {
    Url url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    return is_secure_or_loopback(url.get());
}

StoreConfig read_store_config(const std::optional<std::filesystem::path>& config_folder) {
    FileSettings file;
    if (config_folder) file = read_file_settings(*config_folder / "store.json");
    // Checked before the environment is looked at: a file that is disabled or unusable also
    // overrules the variables.
    if (!file.usable || !file.enabled) return {};
    // Base and token fall back separately, so one may come from the environment and the other from
    // the file.
    std::optional<std::string> base = env(base_variable);
    if (!base) base = file.base;
    std::optional<std::string> token = env(token_variable);
    if (!token) token = file.token;
    if (!base || !token) return {};
    while (!base->empty() && base->back() == '/') base->pop_back();
    if (!is_acceptable_base(*base)) return {};
    return {.enabled = true, .settings = StoreSettings{*base, *token}};
}

}  // namespace kalemo::kho
