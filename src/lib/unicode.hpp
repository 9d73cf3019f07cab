#pragma once
// UTF-8 decoding and the Unicode character classes names are filtered by. The classes
// come from GLib's tables, the one Unicode library the back end links.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kalemo {

// The character at `at`, moving `at` past it. An ill-formed sequence gives nullopt and
// is skipped as one unit: its longest start that could still have been well formed,
// at least one byte (the W3C/Unicode "maximal subpart" rule). `at` must be before the end.
std::optional<char32_t> next_utf8_char(std::string_view text, std::size_t& at);

// General category L (Lu, Ll, Lt, Lm, Lo).
bool is_letter(char32_t c);
// General category Nd: the digits 0-9 of every script.
bool is_decimal_digit(char32_t c);
// General category N (Nd, Nl, No): digits, Roman numerals, fractions, circled numbers.
bool is_number(char32_t c);

}  // namespace kalemo
