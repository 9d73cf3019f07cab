/*
 * Turns a key press into the id of a zoom command by up to three lookups: keypad value, then
 * physical key, then layout value; the first match wins.
 */
#include "shell/zoom_keys.hpp"

#include <gdk/gdkkeysyms.h>

namespace kalemo::shell {

namespace {

// Hardware key codes of the US "1", "0", "-" and "=" keys.
constexpr unsigned key_1 = 10, key_0 = 19, key_minus = 20, key_equal = 21;

}  // namespace

std::optional<std::string_view> zoom_id_for_key(unsigned keyval, unsigned keycode, bool ctrl, bool /*shift*/,
                                                bool alt) {
    if (!ctrl || alt) return std::nullopt;
    switch (keyval) {
        case GDK_KEY_KP_Add: return "zoom_in";
        case GDK_KEY_KP_Subtract: return "zoom_out";
        case GDK_KEY_KP_0: return "zoom_fit";
        case GDK_KEY_KP_1: return "zoom_100";
        default: break;
    }
    // Goes before the layout's values so that position decides: keycode 20 with keyval
    // GDK_KEY_equal gives "zoom_out", where the last switch alone would give "zoom_in".
    switch (keycode) {
        case key_equal: return "zoom_in";
        case key_minus: return "zoom_out";
        case key_0: return "zoom_fit";
        case key_1: return "zoom_100";
        default: break;
    }
    switch (keyval) {
        case GDK_KEY_equal:
        case GDK_KEY_plus: return "zoom_in";
        case GDK_KEY_minus: return "zoom_out";
        case GDK_KEY_0: return "zoom_fit";
        case GDK_KEY_1: return "zoom_100";
        default: return std::nullopt;
    }
}

}  // namespace kalemo::shell
