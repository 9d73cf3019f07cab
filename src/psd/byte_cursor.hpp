#pragma once
// Bounded big-endian reads over a document's bytes. No read ever passes the
// end of the buffer: a short read fails and leaves the position unchanged.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kalemo::psd {

using Bytes = std::span<const std::uint8_t>;

class ByteCursor {
public:
    explicit ByteCursor(Bytes bytes, std::uint64_t position = 0) : m_bytes(bytes), m_position(position) {}

    std::uint64_t position() const { return m_position; }
    // May point past the end; the next read then fails.
    void set_position(std::uint64_t position) { m_position = position; }
    std::uint64_t remaining() const { return m_position < m_bytes.size() ? m_bytes.size() - m_position : 0; }

    [[nodiscard]] std::expected<std::uint8_t, std::string> read_u8();
    [[nodiscard]] std::expected<std::uint16_t, std::string> read_u16();
    [[nodiscard]] std::expected<std::uint32_t, std::string> read_u32();
    [[nodiscard]] std::expected<std::uint64_t, std::string> read_u64();
    // A section length: 4 bytes in a PSD, 8 in a PSB.
    [[nodiscard]] std::expected<std::uint64_t, std::string> read_len(bool is_psb);
    // The next `count` bytes as a view into the buffer (also used to skip).
    [[nodiscard]] std::expected<Bytes, std::string> take_bytes(std::uint64_t count);

private:
    Bytes m_bytes;
    std::uint64_t m_position;
};

// `count` PackBits row byte counts: u16 each, u32 in a PSB.
[[nodiscard]] std::expected<std::vector<std::uint64_t>, std::string> read_row_counts(ByteCursor& cursor,
                                                                                     std::uint64_t count, bool is_psb);

// Big-endian UTF-16 to UTF-8; a last odd byte is ignored and every unpaired
// surrogate becomes U+FFFD.
std::string decode_utf16be(Bytes bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kalemo::psd
