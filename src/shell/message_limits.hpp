#pragma once
// How much of a page message the program looks at before it refuses it: the few commands
// that carry whole files get room for the largest file the page sends them, every other
// command a bound far above its real arguments.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <string_view>

#include "lib/json_reader.hpp"

namespace kalemo::shell {

// The commands that carry whole files, each with its bound.
std::span<const std::pair<std::string_view, std::uint64_t>> page_message_large_commands();

// Characters of text in the message (strings and member names), counted before any of it
// is copied out of the page's value.
std::uint64_t page_message_char_limit(std::string_view command);

// The most UTF-16 units each argument of each command may hold, as a JSON object
// {command: {argument: units}}: paths and texts as many as their bytes, names 255, a
// document or payload its own bound; an item of a list of paths or texts is held to its
// list's bound. A string of n units is at least n bytes, so nothing the command's own
// argument check takes is refused here.
const std::string& page_message_argument_limits();

// Values in one message (each string, number, array and object counts once).
inline constexpr std::uint64_t page_message_value_limit = 4'000'000;

// Arrays and objects nest as deep as in a record, plus the message's own level.
inline constexpr int page_message_depth_limit = json_max_depth + 1;

// Texts up to this size are read on the main thread when no larger one waits before them.
inline constexpr std::size_t page_message_inline_bytes = 64 * 1024;

}  // namespace kalemo::shell
