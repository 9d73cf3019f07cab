#pragma once
// The four zoom keys the window turns into "zoom-cmd" while it has the focus.

#include <optional>
#include <string_view>

namespace kalemo::shell {

// `keyval` is a GDK key value; the modifiers are those held with it.
std::optional<std::string_view> zoom_id_for_key(unsigned keyval, bool ctrl, bool shift, bool alt);

}  // namespace kalemo::shell
