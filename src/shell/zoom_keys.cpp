#include "shell/zoom_keys.hpp"

#include <gdk/gdkkeysyms.h>

namespace kalemo::shell {

std::optional<std::string_view> zoom_id_for_key(unsigned keyval, bool ctrl, bool shift, bool alt) {
    if (!ctrl || shift || alt) return std::nullopt;
    switch (keyval) {
        case GDK_KEY_equal: return "zoom_in";
        case GDK_KEY_minus: return "zoom_out";
        case GDK_KEY_0: return "zoom_fit";
        case GDK_KEY_1: return "zoom_100";
        default: return std::nullopt;
    }
}

}  // namespace kalemo::shell
