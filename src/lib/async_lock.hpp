#pragma once
// A lock whose waiters hold no thread. A waiter is a callback that runs once the
// lock is its own, on the thread that released it (or at once when it is free);
// the lock is released when the handle it receives goes. Waiters get the lock in
// the order they asked. Callbacks should hand long work to a thread of its own.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kalemo {

class AsyncLock : public std::enable_shared_from_this<AsyncLock> {
public:
    // Holding the lock; moving the handle moves the ownership, dropping it releases.
    class Held {
    public:
        Held() = default;
        Held(Held&&) noexcept = default;
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { release(); }
        void release();

    private:
        friend class AsyncLock;
        explicit Held(std::shared_ptr<AsyncLock> lock) : lock_(std::move(lock)) {}
        std::shared_ptr<AsyncLock> lock_;
    };

    static std::shared_ptr<AsyncLock> make() { return std::shared_ptr<AsyncLock>(new AsyncLock()); }

    void acquire(std::function<void(Held)> then);
    // For callers that must wait where they are (a synchronous file read on a pool of its own).
    Held acquire_blocking();

private:
    AsyncLock() = default;
    void unlock();

    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::function<void(Held)>> waiters_;
};

}  // namespace kalemo
