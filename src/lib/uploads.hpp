#pragma once
// Bytes the page posted on its own scheme (pixels of a rendered spread), held until the
// command they were sent for takes them. Large binary data so never travels as base64 text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::uploads {

using Bytes = std::vector<std::uint8_t>;

// At most this much is held at once: a page that posts and never takes cannot exhaust memory.
inline constexpr std::uint64_t max_held_bytes = std::uint64_t{2} << 30;
// An upload nobody took within this time (its page was reloaded or failed) is dropped.
inline constexpr std::chrono::minutes max_held_time{10};

// Holds `bytes` under a new unguessable id; nothing when the bound would be passed.
std::optional<std::string> hold(Bytes bytes);
// The bytes held under `id`, held no longer; nothing for an unknown or dropped id.
std::optional<Bytes> take(std::string_view id);
// How many bytes are held now.
std::uint64_t held_bytes();

}  // namespace kalemo::uploads
