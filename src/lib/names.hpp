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

// Natural order: names split into runs of ASCII digits and runs of other
// characters, compared pair by pair: digit runs as numbers (leading zeros
// ignored), other runs byte by byte (letter case counts, a prefix is smaller).
// When every pair is equal, fewer runs is smaller; with as many runs the whole
// names compare byte by byte, so "a01" sorts before "a1".
bool natural_less(std::string_view a, std::string_view b);
int natural_compare(std::string_view a, std::string_view b);

}  // namespace kalemo
