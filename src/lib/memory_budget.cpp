/*
 * Counts bytes held under one mutex and makes callers wait on a condition variable until theirs
 * fit; each lease returns its share through give_back.
 */
#include "lib/memory_budget.hpp"

#include <algorithm>

namespace kalemo {

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
    }
    return *this;
}

void MemoryBudget::Lease::release() {
    if (budget_) budget_->give_back(bytes_);
    budget_ = nullptr;
}

MemoryBudget::Lease MemoryBudget::acquire(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // With capacity 100 and 60 held, a request for 50 waits until at least 10 come back.
    freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= capacity_; });
    used_ += bytes;
    peak_ = std::max(peak_, used_);
    return Lease(this, bytes);
}

std::uint64_t MemoryBudget::in_use() const {
    std::lock_guard lock(mutex_);
    return used_;
}

std::uint64_t MemoryBudget::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    // Waiters want different amounts, so all must recheck.
    freed_.notify_all();
}

}  // namespace kalemo
