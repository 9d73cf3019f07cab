#pragma once
// What failure texts quote of their input. A text goes to the page whole, so
// an argument of fifty megabytes quoted in it would be copied again at every
// step on the way; a short prefix names it just as well.

#include <cstddef>
#include <string>
#include <string_view>

namespace kalemo {

inline constexpr std::size_t quoted_bytes_max = 200;

// `text` itself when it is at most `max_bytes` long; otherwise its first bytes
// up to a whole UTF-8 character and "…".
std::string clip_for_message(std::string_view text, std::size_t max_bytes = quoted_bytes_max);

}  // namespace kalemo
