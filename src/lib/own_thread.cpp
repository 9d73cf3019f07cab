/*
 * Runs work on detached threads in two ways. Free-standing threads are tracked by a shared counter
 * that the exit wait watches, while SerialThread passes one call at a time to a lasting thread and
 * hands the result or exception back.
 */
#include "lib/own_thread.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>

namespace kalemo {

namespace {

std::mutex count_mutex;
std::condition_variable count_cv;
std::size_t running = 0;

void count(int delta) {
    std::lock_guard lock(count_mutex);
    running += delta;
    if (running == 0) count_cv.notify_all();
}

}  // namespace

void start_own_thread(std::function<void()> work) {
    // Counted before the thread exists, so a wait starting right now cannot miss it.
    count(+1);
    try {
        std::thread([work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // The work answers its own failures; nothing may escape a thread.
            }
            count(-1);
        }).detach();
    } catch (...) {
        count(-1);
        throw;
    }
}

bool wait_for_own_threads(std::chrono::milliseconds timeout) {
    std::unique_lock lock(count_mutex);
    return count_cv.wait_for(lock, timeout, [] { return running == 0; });
}

void SerialThread::run(const std::function<void()>& work) {
    // Held until the call ends, so another caller cannot overwrite work_, done_ or failure_ in
    // between.
    const std::lock_guard turn(turn_);
    std::unique_lock lock(mutex_);
    if (!started_) {
        std::thread([this] { serve(); }).detach();
        started_ = true;
    }
    // A pointer is enough: the caller stays blocked below until the work has finished.
    work_ = &work;
    done_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SerialThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return work_ != nullptr; });
        const std::function<void()>* work = std::exchange(work_, nullptr);
        // Unlocked while the work runs; turn_ already keeps other callers out.
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*work)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        done_ = true;
        changed_.notify_all();
    }
}

}  // namespace kalemo
