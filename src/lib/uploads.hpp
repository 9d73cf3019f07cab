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

// Room in the bound taken by an upload while its body is read, so that buffers are made only
// for bytes the bound has room for: uploads read side by side, each saying a large size,
// never reserve more together than the bound. Given back when the upload is held (its bytes
// then count as held) or when the claim ends.
class Claim {
public:
    Claim() = default;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Takes room for `bytes` in all (more than it holds now); false, taking nothing more, when
    // the bound has not that much room beside what is held and what other claims hold.
    bool grow_to(std::uint64_t bytes);
    std::uint64_t bytes() const { return m_bytes; }

private:
    friend std::optional<std::string> hold(Bytes bytes, Claim& claim);
    std::uint64_t m_bytes = 0;
};

// Holds `bytes` under a new unguessable id; nothing when the bound would be passed. With a
// claim, the claim's room is given back as the bytes are held.
std::optional<std::string> hold(Bytes bytes);
std::optional<std::string> hold(Bytes bytes, Claim& claim);
// The bytes held under `id`, held no longer; nothing for an unknown or dropped id.
std::optional<Bytes> take(std::string_view id);
// How many bytes are held now, and how many uploads being read have claimed.
std::uint64_t held_bytes();
std::uint64_t claimed_bytes();

}  // namespace kalemo::uploads
