/*
 * Keeps uploaded bytes in one process-wide store until they are taken by id. A claim reserves room
 * while a body is read, hold turns that room into held bytes, and take hands them out and frees
 * it. Under the store's mutex, bytes plus claimed never passes max_held_bytes, so the unsigned
 * subtractions that work out the free room cannot wrap.
 */
#include "lib/uploads.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <random>

namespace kalemo::uploads {

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Bytes bytes;
    Clock::time_point since;
};

struct Store {
    std::mutex mutex;
    std::map<std::string, Held, std::less<>> entries;
    std::uint64_t bytes = 0;
    std::uint64_t claimed = 0;
    std::mt19937_64 random{std::random_device{}()};
};

Store& store() {
    static Store s;
    return s;
}

// The caller must hold the mutex. Nothing runs on a timer: old uploads go only when grow_to or
// hold calls this, so until then take still finds them.
void drop_stale(Store& s, Clock::time_point now) {
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (now - it->second.since < max_held_time) {
            ++it;
            continue;
        }
        s.bytes -= it->second.bytes.size();
        it = s.entries.erase(it);
    }
}

}  // namespace

Claim::~Claim() {
    if (m_bytes == 0) return;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.claimed -= m_bytes;
}

bool Claim::grow_to(std::uint64_t bytes) {
    if (bytes <= m_bytes) return true;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    drop_stale(s, Clock::now());
    // Only the increase is checked: with 100 bytes claimed, growing to 150 needs 50 free.
    const std::uint64_t more = bytes - m_bytes;
    if (more > max_held_bytes - s.bytes - s.claimed) return false;
    s.claimed += more;
    m_bytes = bytes;
    return true;
}

std::optional<std::string> hold(Bytes bytes) {
    Claim none;
    return hold(std::move(bytes), none);
}

std::optional<std::string> hold(Bytes bytes, Claim& claim) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto now = Clock::now();
    // Before the room is worked out, so that stale uploads do not cause a refusal. A refused hold
    // leaves the claim as it was.
    drop_stale(s, now);
    // The claim's own room counts as free for its bytes.
    if (bytes.size() > max_held_bytes - s.bytes - (s.claimed - claim.m_bytes)) return std::nullopt;
    s.claimed -= claim.m_bytes;
    // Zeroed so that the claim's destructor does not give the same room back twice.
    claim.m_bytes = 0;
    std::string id;
    do {
        id = fmt::format("{:016x}{:016x}", s.random(), s.random());
    } while (s.entries.contains(id));
    s.bytes += bytes.size();
    s.entries.emplace(id, Held{std::move(bytes), now});
    return id;
}

std::optional<Bytes> take(std::string_view id) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return std::nullopt;
    Bytes bytes = std::move(it->second.bytes);
    s.bytes -= bytes.size();
    s.entries.erase(it);
    return bytes;
}

std::uint64_t claimed_bytes() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.claimed;
}

std::uint64_t held_bytes() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.bytes;
}

}  // namespace kalemo::uploads
