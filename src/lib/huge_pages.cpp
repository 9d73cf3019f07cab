#include "lib/huge_pages.hpp"

#include <sys/mman.h>

namespace kalemo {

namespace {
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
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

}  // namespace kalemo
