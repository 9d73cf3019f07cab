/*
 * Holds texts in one process-wide map under random ids, with their total size beside it, both
 * guarded by one mutex. Expired entries go only when hold is next called, before it measures the
 * room left; take removes what it returns.
 */
#include "shell/large_answers.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <random>

namespace kalemo::shell::large_answers {

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    std::string text;
    Clock::time_point since;
};

struct Store {
    std::mutex mutex;
    // The transparent comparison lets take search by string_view without building a string.
    std::map<std::string, Held, std::less<>> entries;
    std::uint64_t bytes = 0;
    std::mt19937_64 random{std::random_device{}()};
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

std::optional<std::string> hold(std::string& text) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    const auto now = Clock::now();
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        if (now - it->second.since < max_held_time) {
            ++it;
            continue;
        }
        s.bytes -= it->second.text.size();
        it = s.entries.erase(it);
    }
    // The total never passes the bound, so this cannot wrap below zero: with 1000 MiB held, a text
    // of up to 24 MiB still fits.
    if (text.size() > max_held_bytes - s.bytes) return std::nullopt;
    std::string id;
    do {
        id = fmt::format("{:016x}{:016x}", s.random(), s.random());
    } while (s.entries.contains(id));
    // Counted before the move below empties the text.
    s.bytes += text.size();
    s.entries.emplace(id, Held{std::move(text), now});
    return id;
}

std::optional<std::string> take(std::string_view id) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(id);
    if (it == s.entries.end()) return std::nullopt;
    std::string text = std::move(it->second.text);
    s.bytes -= text.size();
    s.entries.erase(it);
    return text;
}

std::string reply_naming(std::string_view id) { return fmt::format(R"({{"__kfLargeAnswer":"{}"}})", id); }

}  // namespace kalemo::shell::large_answers
