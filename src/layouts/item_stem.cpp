#include "layouts/item_stem.hpp"

#include <array>

namespace kalemo::layouts {

namespace {

bool strip_suffix(std::string_view& s, std::string_view suffix) {
    if (!s.ends_with(suffix)) return false;
    s.remove_suffix(suffix.size());
    return true;
}

// ".t12" or ".e0" at the end: a point, t or e, then one or more ASCII digits.
bool strip_part_number(std::string_view& s) {
    std::size_t end = s.size(), i = end;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    if (i == end || i < 2) return false;
    if ((s[i - 1] != 't' && s[i - 1] != 'e') || s[i - 2] != '.') return false;
    s = s.substr(0, i - 2);
    return true;
}

}  // namespace

std::string item_stem(std::string_view name) {
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    // One suffix at most, tried in this order.
    static constexpr std::array<std::string_view, 11> suffixes{
        ".thumb", ".bg", ".fg", ".text-bg", ".text-fg", ".text", ".preview", ".deco", ".base", ".mask", ".json"};
    for (auto suffix : suffixes)
        if (strip_suffix(name, suffix)) return std::string(name);
    strip_part_number(name);
    return std::string(name);
}

}  // namespace kalemo::layouts
