#pragma once
// A reply that keeps the first answer a command gives and lets a test wait for it while the
// command runs on another thread; `answers` counts every answer, so a second one shows.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "lib/dispatch.hpp"

namespace kalemo::testing {

struct TestReply : Reply {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    bool ok = false;
    std::string text;
    int answers = 0;

    void resolve(JsonText value) override { finish(true, std::move(value.text)); }
    void reject(std::string message) override { finish(false, std::move(message)); }
    void finish(bool success, std::string t) {
        std::lock_guard lock(mutex);
        ++answers;
        if (answered) return;
        answered = true;
        ok = success;
        text = std::move(t);
        cv.notify_all();
    }
    bool wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] { return answered; });
    }
};

}  // namespace kalemo::testing
