#pragma once
// Work that may wait a long time without using a pool (a store download holding its
// item's lock) runs on a thread of its own. The process counts these threads, so that
// at exit it can wait for them before it takes down what they answer to.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace kalemo {

// Throws std::system_error when no thread can be made.
void start_own_thread(std::function<void()> work);

// Waits until no such thread runs, or the timeout passes. Returns whether all ended.
bool wait_for_own_threads(std::chrono::milliseconds timeout);

// Runs calls one at a time on one thread, started by the first call and never joined, each
// caller waiting for its own call to end. For work that goes faster where the same work ran
// before: the allocator gives a thread back the memory it freed, already mapped. Make it a
// static that is never destroyed, since the thread outlives every scope.
class SerialThread {
public:
    SerialThread() = default;
    SerialThread(const SerialThread&) = delete;
    SerialThread& operator=(const SerialThread&) = delete;

    // Runs `work` on the thread; what it throws is thrown here. Throws std::system_error when
    // the thread cannot be made.
    void run(const std::function<void()>& work);

private:
    void serve();

    std::mutex turn_;  // held by the caller whose call is handed over or running
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;
    std::exception_ptr failure_;
    bool started_ = false, done_ = false;
};

}  // namespace kalemo
