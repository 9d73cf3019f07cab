#include "lib/huge_pages.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kalemo {

namespace {
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;

thread_local int large_blocks_scopes = 0;

#if !KALEMO_SANITIZED_ALLOCATOR
// Large blocks freed inside a scope, for the thread's next large allocations. Plain data, so
// operator delete may reach it at any point of the thread's end.
constexpr int kept_slots = 4;
struct KeptBlocks {
    void* block[kept_slots + 1];
    std::size_t size[kept_slots + 1];
    int count;
    std::size_t total;
};
thread_local KeptBlocks kept{};

// Frees the kept blocks when the thread ends; made the first time the thread keeps one.
struct KeptBlocksRelease {
    KeptBlocksRelease() = default;
    KeptBlocksRelease(const KeptBlocksRelease&) = delete;
    KeptBlocksRelease& operator=(const KeptBlocksRelease&) = delete;
    ~KeptBlocksRelease() {
        for (int i = 0; i < kept.count; ++i) std::free(kept.block[i]);
        kept = {};
    }
};
thread_local KeptBlocksRelease kept_release;

void forget_kept(int at) {
    kept.total -= kept.size[at];
    --kept.count;
    kept.block[at] = kept.block[kept.count];
    kept.size[at] = kept.size[kept.count];
}

// The smallest kept block of at least `size` bytes and at most twice that, taken from the keep.
void* take_kept(std::size_t size) {
    int best = -1;
    for (int i = 0; i < kept.count; ++i)
        if (kept.size[i] >= size && kept.size[i] <= 2 * size && (best < 0 || kept.size[i] < kept.size[best])) best = i;
    if (best < 0) return nullptr;
    void* block = kept.block[best];
    forget_kept(best);
    return block;
}

// Keeps `block`, freeing the smallest blocks while the keep holds too much.
void keep(void* block, std::size_t size) {
    static_cast<void>(&kept_release);
    kept.block[kept.count] = block;
    kept.size[kept.count] = size;
    ++kept.count;
    kept.total += size;
    while (kept.count > kept_slots || kept.total > LargeBlocksOnHugePages::kept_bytes) {
        const int smallest = static_cast<int>(std::min_element(kept.size, kept.size + kept.count) - kept.size);
        std::free(kept.block[smallest]);
        forget_kept(smallest);
    }
}
#endif
}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + size) & ~(HUGE_PAGE - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void reserve_bytes(std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (size <= buffer.capacity()) return;
    buffer.reserve(size);
    // Only the bytes past the kept contents are still untouched.
    if (size >= 2 * HUGE_PAGE) advise_huge_pages(buffer.data() + buffer.size(), size - buffer.size());
}

std::vector<std::uint8_t> zeroed_bytes(std::size_t size) {
    std::vector<std::uint8_t> out;
    reserve_bytes(out, size);
    out.resize(size);
    return out;
}

LargeBlocksOnHugePages::LargeBlocksOnHugePages() { ++large_blocks_scopes; }
LargeBlocksOnHugePages::~LargeBlocksOnHugePages() { --large_blocks_scopes; }
std::size_t LargeBlocksOnHugePages::kept_on_this_thread() {
#if KALEMO_SANITIZED_ALLOCATOR
    return 0;
#else
    return kept.total;
#endif
}

}  // namespace kalemo

#if !KALEMO_SANITIZED_ALLOCATOR
// The program's operator new is malloc's, as the standard library's is. Inside a
// LargeBlocksOnHugePages scope a large block is rounded up to whole huge pages, so blocks of
// nearly the same size can take each other's place, and comes from the keep or is advised before
// its first byte is touched.
namespace {
using kalemo::LargeBlocksOnHugePages;

void* allocate(std::size_t size) {
    const bool large = size >= LargeBlocksOnHugePages::large_block_bytes && kalemo::large_blocks_scopes > 0;
    if (large) {
        size = (size + kalemo::HUGE_PAGE - 1) & ~(kalemo::HUGE_PAGE - 1);
        if (void* block = kalemo::take_kept(size)) return block;
    }
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) {
            if (large) kalemo::advise_huge_pages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void deallocate(void* block) noexcept {
    if (block && kalemo::large_blocks_scopes > 0) {
        const std::size_t size = ::malloc_usable_size(block);
        if (size >= LargeBlocksOnHugePages::large_block_bytes && size <= LargeBlocksOnHugePages::kept_bytes) {
            kalemo::keep(block, size);
            return;
        }
    }
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { deallocate(block); }
void operator delete[](void* block) noexcept { deallocate(block); }
void operator delete(void* block, std::size_t) noexcept { deallocate(block); }
void operator delete[](void* block, std::size_t) noexcept { deallocate(block); }
#endif
