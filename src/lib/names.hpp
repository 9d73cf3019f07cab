#pragma once
// Names that become parts of paths, and the order names are listed in.

#include <string_view>

namespace kalemo {

bool is_valid_utf8(std::string_view text);

enum class NameSource {
    page,  // sent by the page
    data,  // read from store, library or archive data: ":" refused too
};

// One safe path component: valid UTF-8, not empty, not "." or "..", without
// "/", "\", NUL or other C0 control characters.
bool is_safe_component(std::string_view name, NameSource source = NameSource::page);

// Natural order: runs of ASCII digits compare as numbers, the rest byte by byte.
bool natural_less(std::string_view a, std::string_view b);
int natural_compare(std::string_view a, std::string_view b);

}  // namespace kalemo
