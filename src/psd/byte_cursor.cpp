/*
 * Turns stored bytes into numbers and text. The numeric reads take their bytes through take_bytes,
 * which tests the bound before it advances the position, and big_endian then folds them into one
 * value. read_row_counts builds a whole table on the same reads. The UTF-16 decoder works apart
 * from the cursor: it joins surrogate pairs and hands each code point to append_utf8.
 */
#include "psd/byte_cursor.hpp"

#include "psd/messages.hpp"
#include "lib/try.hpp"

namespace kalemo::psd {

std::expected<Bytes, std::string> ByteCursor::take_bytes(std::uint64_t count) {
    // Comparing with remaining() rather than testing position + count keeps a huge count from
    // wrapping around and passing. The position moves after the test, so a failed read can be
    // retried elsewhere.
    if (count > remaining()) return std::unexpected(std::string(MSG_CORRUPT));
    Bytes out = m_bytes.subspan(static_cast<std::size_t>(m_position), static_cast<std::size_t>(count));
    m_position += count;
    return out;
}

namespace {
std::uint64_t big_endian(Bytes b) {
    std::uint64_t v = 0;
    // The first byte ends up highest: 01 02 gives (0x01 << 8) | 0x02 = 0x0102.
    for (std::uint8_t byte : b) v = (v << 8) | byte;
    return v;
}
}  // namespace

std::expected<std::uint8_t, std::string> ByteCursor::read_u8() {
    KALEMO_TRY(b, take_bytes(1));
    return b[0];
}

std::expected<std::uint16_t, std::string> ByteCursor::read_u16() {
    KALEMO_TRY(b, take_bytes(2));
    return static_cast<std::uint16_t>(big_endian(b));
}

std::expected<std::uint32_t, std::string> ByteCursor::read_u32() {
    KALEMO_TRY(b, take_bytes(4));
    return static_cast<std::uint32_t>(big_endian(b));
}

std::expected<std::uint64_t, std::string> ByteCursor::read_u64() {
    KALEMO_TRY(b, take_bytes(8));
    return big_endian(b);
}

std::expected<std::uint64_t, std::string> ByteCursor::read_len(bool is_psb) {
    if (is_psb) return read_u64();
    KALEMO_TRY(v, read_u32());
    return v;
}

std::expected<std::vector<std::uint64_t>, std::string> read_row_counts(ByteCursor& cursor, std::uint64_t count,
                                                                       bool is_psb) {
    // Check the whole table first so that a huge count never sizes an allocation.
    const std::uint64_t width = is_psb ? 4 : 2;
    // Dividing avoids the overflow that count * width could have. With 7 bytes left and width 2,
    // at most 3 counts pass.
    if (count > cursor.remaining() / width) return std::unexpected(std::string(MSG_CORRUPT));
    std::vector<std::uint64_t> counts;
    counts.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        if (is_psb) {
            KALEMO_TRY(v, cursor.read_u32());
            counts.push_back(v);
        } else {
            KALEMO_TRY(v, cursor.read_u16());
            counts.push_back(v);
        }
    }
    return counts;
}

// The lead byte tells how many bytes follow, and each following byte carries six bits. U+20AC
// takes the three-byte branch and becomes E2 82 AC. Surrogates are not checked here;
// decode_utf16be replaces them first.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string decode_utf16be(Bytes bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = (char32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t low = (char32_t(bytes[2 * i + 2]) << 8) | bytes[2 * i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra ++i steps over the low half, which would otherwise be decoded
                // again as unpaired.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}

}  // namespace kalemo::psd
