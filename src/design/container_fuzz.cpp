// Fuzz entry of the saved-design container reader: any bytes give a text or one of the
// reader's messages, never a crash, and what reads as a text round-trips through the writer.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "design/container.hpp"
#include "design/key.hpp"
#include "lib/encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalemo::design;
    // From the constant itself, so the target needs no settings file code.
    static const DesignKey key = [] {
        DesignKey k{};
        auto bytes = kalemo::hex_decode(default_design_key_hex);
        std::copy_n(bytes->begin(), k.size(), k.begin());
        return k;
    }();
    std::span<const unsigned char> bytes(data, size);
    auto text = read_design_container(bytes, key);
    if (!text) {
        const std::string& e = text.error();
        if (e != not_a_design_text && e != newer_version_text && e != truncated_text && e != damaged_text &&
            !e.starts_with(design_error_message("")))
            __builtin_trap();
        return 0;
    }
    // The same text sealed again, with the input as its thumbnail, reads back unchanged.
    auto sealed = write_design_container(*text, kind_page, bytes.first(std::min<std::size_t>(size, 64)), key);
    if (!sealed) __builtin_trap();
    auto again = read_design_container(*sealed, key);
    if (!again || *again != *text) __builtin_trap();
    return 0;
}
