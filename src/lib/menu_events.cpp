/*
 * Picks a page event from the prefix of a menu item id and emits it with the id as a JSON payload;
 * unmatched ids emit nothing.
 */
#include "lib/menu_events.hpp"

namespace kalemo {

std::optional<PageEvent> menu_event_for(std::string_view id) {
    if (id.starts_with("zoom_")) return PageEvent{"zoom-cmd", std::string(id)};
    if (id.starts_with("file_") || id.starts_with("recent:") || id.starts_with("app_"))
        return PageEvent{"menu-cmd", std::string(id)};
    return std::nullopt;
}

void forward_menu_event(AppHandle& app, std::string_view id) {
    if (auto event = menu_event_for(id)) app.emit(event->name, Json(event->payload));
}

}  // namespace kalemo
