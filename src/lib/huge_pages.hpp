#pragma once
// Large pixel buffers backed by transparent huge pages where the system allows:
// faulting a buffer of hundreds of megabytes in 4 KiB pages costs more than
// filling it.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KALEMO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALEMO_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef KALEMO_SANITIZED_ALLOCATOR
#define KALEMO_SANITIZED_ALLOCATOR 0
#endif

namespace kalemo {

// Best effort: asks for huge pages over the whole 2 MiB pages inside
// [data, data + size). Nothing happens where the system refuses.
void advise_huge_pages(void* data, std::size_t size);

// Makes room for `size` bytes in `buffer` without touching them, advising
// huge pages when a large allocation is made. The contents are kept.
void reserve_bytes(std::vector<std::uint8_t>& buffer, std::size_t size);

// `size` zero bytes, in memory reserved as reserve_bytes does.
std::vector<std::uint8_t> zeroed_bytes(std::size_t size);

// While one lives, every C++ allocation of this thread of at least `large_block_bytes` is advised
// huge pages as it is made, and a large block freed is kept for the thread's next large
// allocation inside such a scope (at most `kept_bytes` in all). For libraries that hold big
// buffers of their own: a PDF writer that copies each image stream into a fresh buffer spends
// most of its time faulting and zeroing those pages. The kept blocks stay with the thread and are
// freed when it ends. Under AddressSanitizer, which owns the allocator, this does nothing.
class LargeBlocksOnHugePages {
public:
    static constexpr std::size_t large_block_bytes = std::size_t(4) << 20;
    static constexpr std::size_t kept_bytes = std::size_t(64) << 20;
    static constexpr bool advises = !KALEMO_SANITIZED_ALLOCATOR;
    LargeBlocksOnHugePages();
    ~LargeBlocksOnHugePages();
    LargeBlocksOnHugePages(const LargeBlocksOnHugePages&) = delete;
    LargeBlocksOnHugePages& operator=(const LargeBlocksOnHugePages&) = delete;

    // The bytes this thread keeps for its next scopes.
    static std::size_t kept_on_this_thread();
};

}  // namespace kalemo
