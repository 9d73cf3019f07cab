#pragma once
// What the program needs before it opens anything: its configuration and the embedded page.

#include <expected>
#include <string>

#include "shell/assets.hpp"

namespace kalemo::app {

struct AppContext {
    shell::AssetTable page;
    int version_major = 0, version_minor = 0, version_patch = 0;
};

// Fails when the page is missing its entry or the version does not parse.
std::expected<AppContext, std::string> build_app_context(shell::AssetTable page);

}  // namespace kalemo::app
