#pragma once
// Menu item ids become page events by their prefix.

#include <optional>
#include <string>
#include <string_view>

#include "lib/command.hpp"

namespace kalemo {

struct PageEvent {
    std::string name;     // "zoom-cmd" or "menu-cmd"
    std::string payload;  // the id, unchanged
};

// "zoom_…" → "zoom-cmd"; "file_…", "recent:…", "app_…" → "menu-cmd"; anything else nothing.
std::optional<PageEvent> menu_event_for(std::string_view id);

// Sends the event for a menu item id, if it has one. No native menu calls it
// today; it stays ready for one.
void forward_menu_event(AppHandle& app, std::string_view id);

}  // namespace kalemo
