#pragma once
// Large pixel buffers backed by transparent huge pages where the system allows:
// faulting a buffer of hundreds of megabytes in 4 KiB pages costs more than
// filling it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalemo {

// Best effort: asks for huge pages over the whole 2 MiB pages inside
// [data, data + size). Nothing happens where the system refuses.
void advise_huge_pages(void* data, std::size_t size);

// Makes room for `size` bytes in `buffer` without touching them, advising
// huge pages when a large allocation is made. The contents are kept.
void reserve_bytes(std::vector<std::uint8_t>& buffer, std::size_t size);

// `size` zero bytes, in memory reserved as reserve_bytes does.
std::vector<std::uint8_t> zeroed_bytes(std::size_t size);

}  // namespace kalemo
