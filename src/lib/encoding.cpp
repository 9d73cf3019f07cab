/*
 * Converts bytes to and from base64 and hexadecimal text, and computes SipHash-1-3 and SHA-256.
 * Both base64 decoders share one lookup table and collect six bits per symbol, but the strict one
 * also checks padding and leftover bits and says why it refused. The hasher keeps its state
 * between writes: bytes gather into a 64-bit word, each full word is mixed in, and `finish` closes
 * over what remains. Splitting the same bytes over several writes therefore gives the same hash as
 * one write.
 */
#include "lib/encoding.hpp"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <array>

namespace kalemo {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time: a symbol's byte indexes its six-bit value ('A' gives 0, '/' gives 63) and
// any other byte gives -1. '=' is among the latter, so the decoders set padding aside before
// looking symbols up.
constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> table{};
    for (auto& v : table) v = -1;
    // Stopping at 64 leaves out the terminating NUL of `alphabet`, so a zero byte stays invalid.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto decode_table = make_decode_table();

// `b` must lie in 1..63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. The single byte 0x4D becomes 0x4D0000, whose top
        // two sextets are 19 and 16, giving "TQ==".
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2) n |= bytes[i + 1] << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // With padding gone, a remainder of one symbol carries six bits, too few for a byte.
    // Remainders of 2 and 3 yield one and two bytes.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = decode_table[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // `acc` is never cleared: old bits fall off the top of the unsigned word, and at most 12
        // pending bits matter at a time.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::expected<std::vector<unsigned char>, std::string> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(fmt::format("Invalid input length: {}", text.size()));
    // Stops at two, so in "A===" the first '=' counts as data and is refused at offset 1.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        int v = decode_table[static_cast<unsigned char>(text[i])];
        if (v < 0)
            return std::unexpected(
                fmt::format("Invalid symbol {}, offset {}.", int(static_cast<unsigned char>(text[i])), i));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    // Bits left over from the last symbol must be zero, or two texts would decode alike.
    if ((acc & ((1u << bits) - 1)) != 0) {
        // Nonzero leftover bits imply at least one symbol was read, so this cannot wrap below
        // zero. "TR==" leaves the bits 0001 and reports 'R' at offset 4 - 2 - 1 = 1.
        const std::size_t last = text.size() - padding - 1;
        return std::unexpected(
            fmt::format("Invalid last symbol {}, offset {}.", int(static_cast<unsigned char>(text[last])), last));
    }
    return out;
}

std::string data_uri(std::string_view mime, std::span<const unsigned char> bytes) {
    return fmt::format("data:{};base64,{}", mime, base64_encode(bytes));
}

std::optional<std::vector<unsigned char>> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

// Mixes in one full word with a single round, the "1" of 1-3. The word enters `v3_` before the
// round and `v0_` after it; the order is part of the algorithm.
void SipHasher13::compress(std::uint64_t m) {
    v3_ ^= m;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

void SipHasher13::write(std::span<const unsigned char> bytes) {
    for (unsigned char b : bytes) {
        // `ntail_` is 0..7 here, so the shift is at most 56. The first byte lands lowest, and the
        // cast widens before shifting.
        tail_ |= static_cast<std::uint64_t>(b) << (8 * ntail_);
        if (++ntail_ == 8) {
            compress(tail_);
            tail_ = 0;
            ntail_ = 0;
        }
    }
    length_ += bytes.size();
}

void SipHasher13::write(std::string_view text) {
    write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

void SipHasher13::write_u8(std::uint8_t value) { write(std::span(&value, 1)); }

void SipHasher13::write_u64(std::uint64_t value) {
    unsigned char bytes[8];
    // Shifts instead of copying memory, so the hash is the same on hosts of either byte order.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(std::span(bytes, 8));
}

// Works on copies of the state, so a caller may take a hash and then go on writing.
std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // At most seven bytes are pending, which leaves the top byte free for the length modulo 256.
    // Trailing zero bytes thus still change the hash: one zero byte and two differ only here.
    std::uint64_t b = (length_ << 56) | tail_;
    v3 ^= b;
    sip_round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const unsigned char> bytes, std::uint64_t k0, std::uint64_t k1) {
    SipHasher13 h(k0, k1);
    h.write(bytes);
    return h.finish();
}

std::string hex16(std::uint64_t value) { return fmt::format("{:016x}", value); }

void append_hex(std::span<const unsigned char> bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    // Existing text in `out` is kept, so its size is part of the reservation.
    out.reserve(out.size() + 2 * bytes.size());
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
}

std::string hex(std::span<const unsigned char> bytes) {
    std::string out;
    append_hex(bytes, out);
    return out;
}

std::array<unsigned char, 32> sha256(std::span<const unsigned char> bytes) {
    std::array<unsigned char, 32> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::string sha256_hex(std::span<const unsigned char> bytes) { return hex(sha256(bytes)); }

}  // namespace kalemo
