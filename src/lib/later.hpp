#pragma once
// Waiting where one is for work that answers through a callback: for threads of their own
// and tests, never for a pool thread (the work may wait long for a lock or a download).

#include <future>
#include <memory>
#include <utility>

namespace kalemo {

// Calls `start(done)` and waits until the work calls `done(value)` (once, from any thread).
template <class T, class Start>
T wait_for_later(Start&& start) {
    // Shared, so the promise outlives a `done` that still runs after the wait has returned.
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    std::forward<Start>(start)([promise](T value) { promise->set_value(std::move(value)); });
    return answer.get();
}

}  // namespace kalemo
