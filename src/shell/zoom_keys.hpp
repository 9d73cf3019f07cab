#pragma once
// The four zoom keys the window turns into "zoom-cmd" while it has the focus.

#include <optional>
#include <string_view>

namespace kalemo::shell {

// `keyval` is the GDK key value the layout produced, `keycode` the hardware key (X11 and
// Wayland number keys alike: evdev + 8); the modifiers are those held with it.
//
// Ctrl must be held and Alt must not. Matched, in this order: the keypad's +, -, 0 and 1;
// the physical keys where a US keyboard has "=", "-", "0" and "1" (AZERTY types "0" and
// "1" there with Shift, QWERTZ has "´" on the "=" key), with or without Shift; and the
// layout's own "=" or "+", "-", "0" and "1" wherever they are.
std::optional<std::string_view> zoom_id_for_key(unsigned keyval, unsigned keycode, bool ctrl, bool shift, bool alt);

}  // namespace kalemo::shell
