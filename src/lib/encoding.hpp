#pragma once
// Byte encodings used across modules: base64, data URIs, the 64-bit path hash.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo {

std::string base64_encode(std::span<const unsigned char> bytes);
// Standard alphabet; padding optional; whitespace refused. Nothing on bad input.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);
// Standard alphabet with canonical padding (RFC 4648): the length a multiple of 4, at most
// two "=" and only at the end, unused bits zero, no whitespace. For bytes the page hands in
// to be stored, where a lenient reading would store something else than was sent.
std::expected<std::vector<unsigned char>, std::string> base64_decode_strict(std::string_view text);
// "data:<mime>;base64,<bytes>"
std::string data_uri(std::string_view mime, std::span<const unsigned char> bytes);

// SipHash-1-3 with the given 128-bit key (k0, k1).
std::uint64_t siphash13(std::span<const unsigned char> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// 16 zero-padded lower-case hexadecimal digits.
std::string hex16(std::uint64_t value);
// Two lower-case hexadecimal digits per byte, appended to `out`.
void append_hex(std::span<const unsigned char> bytes, std::string& out);
std::string hex(std::span<const unsigned char> bytes);
// Two hexadecimal digits (either case) per byte; nothing for an odd length or another character.
std::optional<std::vector<unsigned char>> hex_decode(std::string_view text);

// The SHA-256 digest (32 bytes), and the same as 64 lower-case hexadecimal digits.
std::array<unsigned char, 32> sha256(std::span<const unsigned char> bytes);
std::string sha256_hex(std::span<const unsigned char> bytes);

// Incremental SipHash-1-3, for hashing several fields in a row.
class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
    void write(std::span<const unsigned char> bytes);
    void write(std::string_view text);
    void write_u8(std::uint8_t value);
    void write_u64(std::uint64_t value);  // little-endian, as the hash's own word order
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    unsigned ntail_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace kalemo
