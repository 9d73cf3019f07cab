#pragma once
// Bounds the memory that work in flight may hold at once (photo decodes, store
// archives being unpacked), whatever the number of requests running.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kalemo {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}

    // Held while a decode's buffers exist; gives its bytes back when destroyed.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }
        void release();

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until `bytes` fit beside what is held. A request larger than the
    // whole budget waits until nothing else is held, then runs alone.
    Lease acquire(std::uint64_t bytes);
    std::uint64_t in_use() const;
    // The most held at once since the budget was made.
    std::uint64_t peak() const;

private:
    void give_back(std::uint64_t bytes);
    const std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace kalemo
