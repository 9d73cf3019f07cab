#pragma once
// Where the store's server address and access token come from.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kalemo::kho {

struct StoreSettings {
    std::string base;   // scheme and host, no trailing "/"
    std::string token;  // never shown to the page, logged or put into an error text
};

struct StoreConfig {
    bool enabled = false;                   // switched on and usable
    std::optional<StoreSettings> settings;  // present when enabled
};

// Reads <config dir>/store.json ({enabled, base, token, …}, every member optional) and the
// environment (FOLIOFORGE2_KHO_BASE, FOLIOFORGE2_KHO_TOKEN win over the file). The file is
// used only when it is a regular file owned by this user with no access for group or
// others; any other file switches the store off. Only https addresses are accepted, and
// http for the loopback host.
StoreConfig read_store_config(const std::optional<std::filesystem::path>& config_folder);

// Moves FOLIOFORGE2_KHO_BASE and FOLIOFORGE2_KHO_TOKEN out of the process environment into
// the program's memory, where read_store_config finds them: no child process (the web
// view's processes, programs the user opens) inherits the token. Called at start, before
// any thread or child process exists; each call takes what the environment holds then.
void take_store_environment();

// The base address is usable: https, or http to the loopback host.
bool is_acceptable_base(const std::string& base);

// Any address to fetch from (a query is fine): https, or http to the loopback host.
bool is_secure_address(const std::string& address);

}  // namespace kalemo::kho
