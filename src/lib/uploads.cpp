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
    std::mt19937_64 random{std::random_device{}()};
};

Store& store() {
    static Store s;
    return s;
}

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

std::optional<std::string> hold(Bytes bytes) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto now = Clock::now();
    drop_stale(s, now);
    if (bytes.size() > max_held_bytes - s.bytes) return std::nullopt;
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

std::uint64_t held_bytes() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.bytes;
}

}  // namespace kalemo::uploads
