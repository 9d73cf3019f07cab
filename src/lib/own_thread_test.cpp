/*
 * Checks SerialThread from several callers at once and after a failing call.
 */
#include "lib/own_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kalemo {
namespace {

TEST(SerialThread, RunsEveryCallerOnOneThreadOneAtATime) {
    // Never deleted, because the detached serving thread goes on using the object after the test
    // ends.
    static auto* serial = new SerialThread;
    std::mutex seen_mutex;
    std::set<std::thread::id> ran_on, callers;
    std::atomic<int> running = 0, most = 0, calls = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                serial->run([&] {
                    // Records the highest number of calls inside the work together; the yield then
                    // gives an overlapping call a chance to show up.
                    most = std::max(most.load(), ++running);
                    std::this_thread::yield();
                    {
                        const std::lock_guard lock(seen_mutex);
                        ran_on.insert(std::this_thread::get_id());
                    }
                    ++calls;
                    --running;
                });
            }
            const std::lock_guard lock(seen_mutex);
            callers.insert(std::this_thread::get_id());
        });
    }
    for (auto& thread : threads) thread.join();
    // 6 threads times 20 calls.
    EXPECT_EQ(calls, 120);
    EXPECT_EQ(most, 1);
    ASSERT_EQ(ran_on.size(), 1u);
    // The serving thread is still alive, so its id cannot have been reused by a caller.
    EXPECT_FALSE(callers.contains(*ran_on.begin()));
}

TEST(SerialThread, HandsAThrowToItsCallerAndServesTheNext) {
    static auto* serial = new SerialThread;
    // The second call would hang or fail if the exception had ended the serving thread or stayed
    // stored.
    EXPECT_THROW(serial->run([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    bool ran = false;
    serial->run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kalemo
