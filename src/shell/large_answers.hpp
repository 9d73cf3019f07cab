#pragma once
// Answers too large for the message reply: WebKit sends a reply from the main thread in one
// piece, which holds the window for seconds at a hundred megabytes. Such an answer is held
// here and the reply names it; the page's bridge then reads it from the page's own scheme,
// which WebKit streams without holding the window.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalemo::shell::large_answers {

// Answers of at least this size go by the scheme.
inline constexpr std::size_t min_bytes = std::size_t{256} << 10;
// At most this much is held at once; past it an answer goes in the reply as before.
inline constexpr std::uint64_t max_held_bytes = std::uint64_t{1} << 30;
// An answer its page never read (the page was reloaded) is dropped after this time.
inline constexpr std::chrono::minutes max_held_time{10};

// The path under the page's origin an answer is read from: "/answer/<id>".
inline constexpr std::string_view path_prefix = "/answer/";

// Holds `text` under a new unguessable id, taking it only then; nothing when the bound
// would be passed (the text is left as it was).
std::optional<std::string> hold(std::string& text);
// The answer held under `id`, held no longer.
std::optional<std::string> take(std::string_view id);

// The reply that names a held answer, as JSON text.
std::string reply_naming(std::string_view id);

}  // namespace kalemo::shell::large_answers
