#pragma once
// The stem that groups the files of one library item ("rose-01.bg.jpg",
// "rose-01.t3.png", "rose-01.json" all belong to "rose-01").

#include <string>
#include <string_view>

namespace kalemo::layouts {

// Drops the last extension, then one item suffix (".thumb", ".bg", ".fg",
// ".text-bg", ".text-fg", ".text", ".preview", ".deco", ".base", ".mask",
// ".json"), else a trailing ".t<digits>" or ".e<digits>". Element images
// ("<stem>__e2.png") keep their own stem; callers match them by "<stem>__".
std::string item_stem(std::string_view file_name);

}  // namespace kalemo::layouts
