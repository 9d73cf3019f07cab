/*
 * Passes ownership of the lock along as a Held handle, straight to the callback when the lock is
 * free or through the waiter queue on release.
 */
#include "lib/async_lock.hpp"

#include <future>

namespace kalemo {

AsyncLock::Held& AsyncLock::Held::operator=(Held&& other) noexcept {
    if (this != &other) {
        release();
        lock_ = std::move(other.lock_);
    }
    return *this;
}

void AsyncLock::Held::release() {
    // Emptying lock_ makes a second release do nothing, and the local pointer keeps the lock alive
    // through unlock.
    if (auto lock = std::move(lock_)) lock->unlock();
}

void AsyncLock::acquire(std::function<void(Held)> then) {
    {
        std::lock_guard guard(mutex_);
        if (held_) {
            waiters_.push_back(std::move(then));
            return;
        }
        held_ = true;
    }
    // Runs outside mutex_, because a callback that drops its handle at once comes back into
    // unlock, which takes the same mutex.
    then(Held(shared_from_this()));
}

AsyncLock::Held AsyncLock::acquire_blocking() {
    std::promise<Held> granted;
    auto ready = granted.get_future();
    acquire([&granted](Held held) { granted.set_value(std::move(held)); });
    return ready.get();
}

// The lock passes straight to the next waiter, so no newcomer can overtake it.
void AsyncLock::unlock() {
    std::function<void(Held)> next;
    {
        std::lock_guard guard(mutex_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next(Held(shared_from_this()));
}

}  // namespace kalemo
