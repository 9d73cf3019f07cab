/*
 * Decodes one channel's stored data into rows of bytes. ChannelRows::create reads the compression
 * code, picks the matching kind and sets up the ranges that next_row and skip_row then walk
 * forward. Both share the row number and the body position, so calls must follow row order and
 * nothing can be read twice. read_channel gathers the rows into a plane, while channel_can_fill
 * estimates from the sizes alone whether decoding is worth starting.
 */
#include "psd/channel.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "psd/messages.hpp"
#include "lib/try.hpp"

namespace kalemo::psd {

namespace {
std::unexpected<std::string> corrupt() { return std::unexpected(std::string(MSG_CORRUPT)); }
}  // namespace

// Owns the zlib state. It lives behind a pointer because zlib's inner state refers back to the
// z_stream's address, which must not change when a ChannelRows is moved. The ready flag keeps
// inflateEnd from running on a stream whose inflateInit failed.
struct ChannelRows::Inflater {
    z_stream stream{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

// These are defined here because unique_ptr needs the complete Inflater to destroy it, and the
// header only declares that type.
ChannelRows::ChannelRows(ChannelRows&&) noexcept = default;
ChannelRows& ChannelRows::operator=(ChannelRows&&) noexcept = default;
ChannelRows::~ChannelRows() = default;

namespace {

// The compression code the data starts with; none when it is shorter.
std::optional<unsigned> compression_code(const StreamedRange& data) {
    // A range of its own, so the window that reads the rows starts where they do.
    StreamedRange head = data.part(0, 2, 2);
    const Bytes code = head.view(0, 2);
    if (code.size() < 2) return std::nullopt;
    return (unsigned(code[0]) << 8) | code[1];
}

// Row counts are read a few thousand at a time.
constexpr std::size_t COUNTS_WINDOW = std::size_t(64) << 10;

}  // namespace

std::expected<ChannelRows, std::string> ChannelRows::create(const StreamedRange& data, std::uint64_t width,
                                                            std::uint64_t height, bool is_psb) {
    ChannelRows rows;
    rows.m_width = width;
    rows.m_height = height;
    rows.m_is_psb = is_psb;
    const std::optional<unsigned> code = compression_code(data);
    if (!code) return rows;  // an empty channel reads as zeros
    // The code was read, so data holds at least two bytes and this cannot go below zero.
    const std::uint64_t body = data.size() - 2;
    switch (*code) {
        case 0: rows.m_kind = Kind::raw; break;
        case 1: {
            rows.m_kind = Kind::packbits;
            // The table of row lengths comes before the packed rows. For 100 rows in a PSD it
            // takes 200 bytes, so the rows begin at offset 202.
            const std::uint64_t table = height * (is_psb ? 4 : 2);
            if (table > body) return corrupt();
            rows.m_counts = data.part(2, table, COUNTS_WINDOW);
            rows.m_body = data.part(2 + table, body - table);
            return rows;
        }
        case 2:
        case 3: {
            rows.m_kind = *code == 2 ? Kind::zlib : Kind::zlib_predicted;
            rows.m_inflater = std::make_unique<Inflater>();
            z_stream& z = rows.m_inflater->stream;
            if (inflateInit(&z) != Z_OK) return corrupt();
            rows.m_inflater->ready = true;
            z.avail_in = 0;  // fed window by window
            break;
        }
        default: return corrupt();
    }
    rows.m_body = data.part(2, body);
    return rows;
}

// Reads the big-endian length of one packed row from the table: row 3 of a PSD is at offset 6, of
// a PSB at offset 12.
std::uint64_t ChannelRows::row_count(std::uint64_t row) {
    const unsigned width = m_is_psb ? 4 : 2;
    const Bytes bytes = m_counts.view(row * width, width);
    std::uint64_t count = 0;
    if (bytes.size() < width) return 0;  // cut short while being read: the row reads as zeros
    for (unsigned i = 0; i < width; ++i) count = (count << 8) | bytes[i];
    return count;
}

std::expected<void, std::string> ChannelRows::next_row(std::span<std::uint8_t> row) {
    // The row number advances even when this call fails or the row lies past the end.
    const std::uint64_t r = m_row++;
    if (r >= m_height) {
        std::fill(row.begin(), row.end(), 0);
        return {};
    }
    switch (m_kind) {
        case Kind::zeros: std::fill(row.begin(), row.end(), 0); return {};
        case Kind::raw: {
            // The offset comes from the row number alone, which is why skip_row need not move
            // anything else for raw data. Near the end the view may be short, and the rest of the
            // row is zero-filled.
            const Bytes stored = m_body.view(r * m_width, m_width);
            if (!stored.empty()) std::memcpy(row.data(), stored.data(), stored.size());
            std::fill(row.begin() + std::ptrdiff_t(stored.size()), row.end(), 0);
            return {};
        }
        case Kind::packbits: {
            const std::uint64_t start = m_body_position;
            const std::uint64_t count = row_count(r);
            // A stored length reaching past the body is cut to what is left. The position then
            // moves by the stored length, not by what the decoder used, so a malformed row does
            // not shift the ones after it.
            const std::uint64_t have = start < m_body.size() ? std::min(count, m_body.size() - start) : 0;
            m_body_position = start + have;
            unpack_bits_into(m_body.view(start, have), row);
            return {};
        }
        case Kind::zlib:
        case Kind::zlib_predicted: break;
    }
    // Inflate exactly one row; a stream that ends early leaves zeros.
    z_stream& z = m_inflater->stream;
    std::size_t filled = 0;
    while (filled < row.size() && !m_stream_ended) {
        // Input left over from the previous row is used up first; a new window is asked for only
        // when none remains.
        if (z.avail_in == 0) {
            // The view lives until the next one, which is asked only once zlib has taken all of it.
            const Bytes input = m_body.view(m_body_position, StreamedRange::WINDOW);
            m_body_position += input.size();
            z.next_in = const_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(input.size());
        }
        z.next_out = row.data() + filled;
        z.avail_out = static_cast<uInt>(row.size() - filled);
        const uInt in_before = z.avail_in;
        const int rc = inflate(&z, Z_NO_FLUSH);
        filled = row.size() - z.avail_out;
        // A finished stream is not an error: the rest of this row and the rows after it are filled
        // with zeros. Input that runs out without the end marker is refused below.
        if (rc == Z_STREAM_END) {
            m_stream_ended = true;
        } else if (rc == Z_BUF_ERROR) {
            // No progress possible: the input ran out before the stream's end.
            if (in_before == 0 || z.avail_in == 0) return corrupt();
        } else if (rc != Z_OK) {
            return corrupt();
        }
    }
    std::fill(row.begin() + filled, row.end(), 0);
    // Each stored byte is the difference from its left neighbour, so a running sum restores the
    // row, wrapping at 256: 250, 10 becomes 250, 4. It runs after the zero fill, so a row cut
    // short repeats its last value.
    if (m_kind == Kind::zlib_predicted)
        for (std::size_t i = 1; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
    return {};
}

std::expected<void, std::string> ChannelRows::skip_row(std::span<std::uint8_t> scratch) {
    // The scratch size decides how many bytes are inflated, so it must be a full row wide or the
    // later rows would be out of step.
    if (m_kind == Kind::zlib || m_kind == Kind::zlib_predicted) return next_row(scratch);
    if (m_kind == Kind::packbits && m_row < m_height) {
        const std::uint64_t count = row_count(m_row);
        // Moves past the packed bytes with the same clamp as next_row, without unpacking them.
        if (m_body_position < m_body.size()) m_body_position += std::min(count, m_body.size() - m_body_position);
    }
    ++m_row;
    return {};
}

bool channel_can_fill(const StreamedRange& data, std::uint64_t width, std::uint64_t height, bool is_psb) {
    constexpr std::uint64_t small_plane = 1u << 20;
    if (width == 0 || height == 0 || width * height <= small_plane) return true;
    const std::optional<unsigned> code = compression_code(data);
    if (!code) return false;
    const std::uint64_t body = data.size() - 2;
    switch (*code) {
        case 0: return body / width >= height;
        case 1: {
            // A PackBits run of two bytes yields at most 128 pixels. A PSD row 300 wide needs
            // three runs, so at least 2 + 2 * 3 = 8 bytes with its table entry.
            const std::uint64_t least_row = (is_psb ? 4 : 2) + 2 * ((width + 127) / 128);
            return body / least_row >= height;
        }
        case 2:
        case 3: return body >= width * height / 1032;
        default: return true;  // the decoder refuses the code itself
    }
}

std::expected<std::vector<std::uint8_t>, std::string> read_channel(Bytes data, std::uint64_t width,
                                                                   std::uint64_t height, bool is_psb) {
    // Stops at the first row that fails, so a partly decoded plane is not returned.
    KALEMO_TRY(rows, ChannelRows::create(StreamedRange(data), width, height, is_psb));
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width * height));
    for (std::uint64_t r = 0; r < height; ++r) {
        auto ok = rows.next_row(
            std::span(plane).subspan(static_cast<std::size_t>(r * width), static_cast<std::size_t>(width)));
        if (!ok) return std::unexpected(ok.error());
    }
    return plane;
}

// A header below 128 copies the next b + 1 bytes; one above 128 repeats the next byte 257 - b
// times. So 02 0A 0B 0C FE 07 gives 0A 0B 0C 07 07 07. Copies are clamped to both the input and
// the output, and unfilled output becomes zero.
void unpack_bits_into(Bytes packed, std::span<std::uint8_t> out) {
    std::size_t i = 0, o = 0;
    while (i < packed.size() && o < out.size()) {
        const std::uint8_t b = packed[i];
        if (b < 128) {
            const std::size_t n = std::min<std::size_t>(b + 1u, packed.size() - i - 1);
            const std::size_t copy = std::min(n, out.size() - o);
            std::memcpy(out.data() + o, packed.data() + i + 1, copy);
            o += copy;
            i += 1 + n;
        } else if (b > 128 && i + 1 < packed.size()) {
            const std::size_t n = std::min<std::size_t>(257u - b, out.size() - o);
            std::memset(out.data() + o, packed[i + 1], n);
            o += n;
            i += 2;
        } else {
            // A header of 128 does nothing, and a repeat header with no byte after it is dropped.
            i += 1;
        }
    }
    std::fill(out.begin() + o, out.end(), 0);
}

void unpack_bits_row(Bytes packed, std::vector<std::uint8_t>& out, std::uint64_t target_len) {
    const std::size_t start = out.size();
    // The output is already long enough, so nothing is decoded and any excess is cut off.
    if (target_len <= start) {
        out.resize(static_cast<std::size_t>(target_len));
        return;
    }
    out.resize(static_cast<std::size_t>(target_len));
    unpack_bits_into(packed, std::span(out).subspan(start));
}

}  // namespace kalemo::psd
