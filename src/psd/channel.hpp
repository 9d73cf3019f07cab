#pragma once
// Channel planes: raw, PackBits, zlib and zlib with row prediction. Rows are
// produced one at a time so that decoding a layer never holds a whole plane.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "psd/byte_cursor.hpp"
#include "psd/doc_file.hpp"

namespace kalemo::psd {

// Streams the rows of one channel's image data (compression code first),
// reading the data forward as the rows are asked for.
// Construction fails for an unknown code or a PackBits row table past the end;
// a row fails when the zlib stream is rejected. Inflation never produces more
// than width × height bytes, so a small stream cannot expand without bound.
class ChannelRows {
public:
    [[nodiscard]] static std::expected<ChannelRows, std::string> create(const StreamedRange& data, std::uint64_t width,
                                                                        std::uint64_t height, bool is_psb);
    ChannelRows(ChannelRows&&) noexcept;
    ChannelRows& operator=(ChannelRows&&) noexcept;
    ~ChannelRows();

    // Writes the next row into `row` (exactly `width` bytes); rows past the
    // last one are zeros.
    [[nodiscard]] std::expected<void, std::string> next_row(std::span<std::uint8_t> row);
    // Steps over the next row; cheap except for zlib, which must inflate it.
    [[nodiscard]] std::expected<void, std::string> skip_row(std::span<std::uint8_t> scratch);

private:
    enum class Kind { zeros, raw, packbits, zlib, zlib_predicted };
    struct Inflater;
    ChannelRows() = default;

    std::uint64_t row_count(std::uint64_t row);

    Kind m_kind = Kind::zeros;
    StreamedRange m_counts{Bytes{}};  // PackBits: the stored length of every row
    StreamedRange m_body{Bytes{}};    // the rows, or the zlib stream
    std::uint64_t m_width = 0, m_height = 0, m_row = 0;
    bool m_is_psb = false;
    std::uint64_t m_body_position = 0;  // where the next row's bytes (or zlib's next input) begin
    std::unique_ptr<Inflater> m_inflater;
    bool m_stream_ended = false;
};

// Whether channel data (compression code first) could hold a width × height plane: raw
// needs a byte a pixel, PackBits its row table and two bytes per 128 pixels of a row, zlib
// one byte per 1032 pixels (deflate's best ratio). A small plane always passes, so short
// data there still reads as zeros; a large claim with nothing behind it would have the
// decoder walk every claimed row for minutes.
bool channel_can_fill(const StreamedRange& data, std::uint64_t width, std::uint64_t height, bool is_psb);

// The whole plane, exactly width × height bytes. The caller bounds the size.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_channel(Bytes data, std::uint64_t width,
                                                                                 std::uint64_t height, bool is_psb);

// Appends the PackBits decoding of `packed` to `out` until it is `target_len`
// bytes long, and leaves it exactly that long (cut or zero-filled).
void unpack_bits_row(Bytes packed, std::vector<std::uint8_t>& out, std::uint64_t target_len);
// The same into a fixed row: fills all of `out`.
void unpack_bits_into(Bytes packed, std::span<std::uint8_t> out);

}  // namespace kalemo::psd
