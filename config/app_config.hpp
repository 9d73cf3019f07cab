#pragma once
// The program's fixed description: identity, the one window and what its page may ask of the framework.

#include <array>
#include <string_view>

#include "config/version.hpp"

namespace kalemo::config {

inline constexpr std::string_view product_name = "Kalemo Folio";
inline constexpr std::string_view authors = "Kalemo";

struct WindowConfig {
    std::string_view label = "main";
    std::string_view url = "index.html";
    std::string_view title = product_name;
    int width = 1280, height = 820;
    int min_width = 1024, min_height = 680;
    bool decorations = false;  // the page draws its own title bar and edges
    bool resizable = true;
    bool dark_theme = true;
};

inline constexpr WindowConfig main_window{};

// The page's origin, and the content-security policy of every page response.
inline constexpr std::string_view page_origin = "app://localhost";
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: asset:; "
    "font-src 'self' data: asset:; connect-src 'self' data: blob: asset:; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; worker-src 'self' blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The framework operations the page of "main" may call; everything else is refused.
inline constexpr std::array<std::string_view, 20> permitted_operations{
    "plugin:app|ready",
    "plugin:app|page_restarts",
    "plugin:app|post_message",
    "plugin:window|minimize",
    "plugin:window|maximize",
    "plugin:window|unmaximize",
    "plugin:window|toggle_maximize",
    "plugin:window|is_maximized",
    "plugin:window|close",
    "plugin:window|destroy",
    "plugin:window|start_dragging",
    "plugin:window|start_resize_dragging",
    "plugin:window|keep_open",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:dialog|message",
    "plugin:dialog|ask",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|resolve_directory",
};

// Schemes `open_url` hands to the desktop.
inline constexpr std::array<std::string_view, 4> opener_schemes{"http", "https", "mailto", "tel"};

// Milliseconds after a close request before the window goes whatever the page does.
inline constexpr int close_watchdog_ms = 4000;

}  // namespace kalemo::config
