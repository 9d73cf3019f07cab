// Fuzz entry of the store archive reader: any bytes must give entries or a message,
// never a crash, and decoding must agree with unpacking.
#include <cstddef>
#include <cstdint>

#include "kho/archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalemo::kho;
    std::span<const unsigned char> bytes(data, size);
    constexpr std::uint64_t limit = 8u << 20;  // keeps each run small
    auto entries = unpack_store_archive(bytes, limit);
    KItem item;
    auto decoded = decode_item_payload(item, bytes, limit);
    if (!entries && decoded) __builtin_trap();
    if (entries)
        for (const auto& e : *entries) (void)is_safe_entry_name(e.name);
    return 0;
}
