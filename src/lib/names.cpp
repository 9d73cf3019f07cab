#include "lib/names.hpp"

#include <algorithm>

#include "lib/unicode.hpp"

namespace kalemo {

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (!next_utf8_char(text, at)) return false;
    return true;
}

bool is_safe_component(std::string_view name, NameSource source) {
    if (name.empty() || name == "." || name == "..") return false;
    if (!is_valid_utf8(name)) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\') return false;
        if (source == NameSource::data && c == ':') return false;
    }
    return true;
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The next maximal run of ASCII digits or of other characters, starting at `at`.
std::string_view next_run(std::string_view s, std::size_t at) {
    bool digits = is_ascii_digit(s[at]);
    std::size_t end = at;
    while (end < s.size() && is_ascii_digit(s[end]) == digits) ++end;
    return s.substr(at, end - at);
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

int natural_compare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        auto ra = next_run(a, i), rb = next_run(b, j);
        i += ra.size();
        j += rb.size();
        if (is_ascii_digit(ra.front()) && is_ascii_digit(rb.front())) {
            // As numbers of any length: leading zeros dropped, then more digits is greater.
            auto na = ra.substr(std::min(ra.find_first_not_of('0'), ra.size()));
            auto nb = rb.substr(std::min(rb.find_first_not_of('0'), rb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb); c != 0) return sign(c);
            continue;
        }
        // Byte by byte, a prefix being smaller; letter case counts.
        if (int c = ra.compare(rb); c != 0) return sign(c);
    }
    // Fewer runs is smaller; with as many runs, the whole names decide (a01 before a1).
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return sign(a.compare(b));
}

bool natural_less(std::string_view a, std::string_view b) { return natural_compare(a, b) < 0; }

}  // namespace kalemo
