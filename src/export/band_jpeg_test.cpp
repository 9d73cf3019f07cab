#include "export/band_jpeg.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace kalemo::exporting {
namespace {

// Gradients and a hash, so every block's coefficients differ and a misplaced band shows.
std::vector<std::uint8_t> busy_picture(std::uint32_t w, std::uint32_t h, std::uint32_t stride_px) {
    std::vector<std::uint8_t> rgba(std::size_t{stride_px} * h * 4, 7);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * stride_px + x) * 4];
            const std::uint32_t k = (x * 2654435761u) ^ (y * 40503u);
            p[0] = static_cast<std::uint8_t>(x * 255 / w), p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(k >> 13), p[3] = 255;
        }
    return rgba;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok = false;
};

Decoded decode(const std::vector<std::uint8_t>& jpeg) {
    tjhandle tj = tjInitDecompress();
    Decoded d;
    int sub = 0, space = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &sub, &space) == 0) {
        d.rgb.resize(std::size_t(d.width) * d.height * 3);
        // Strict: a corrupt restart sequence is an error, not a warning.
        d.ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB,
                             TJFLAG_STOPONWARNING) == 0;
    }
    tjDestroy(tj);
    return d;
}

std::size_t count_restarts(const std::vector<std::uint8_t>& jpeg) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        n += jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7;
    return n;
}

// Sizes around the block and band edges: heights not a multiple of 8, a column range of a
// wider picture, a picture too small to split, more bands than restart marker numbers, and
// the picture handed over in pieces: on rows of blocks, of unlike heights, and off them.
TEST(BandJpeg, DecodesToTheSamePixelsAsOneEncodeOfTheWhole) {
    struct Case {
        std::uint32_t w, h, stride_px, threads;
        std::vector<std::uint32_t> piece_rows;  // all but the last piece; empty: one piece
        bool split;
    };
    const Case cases[] = {
        {1000, 1037, 1000, 4, {}, true},      {613, 900, 700, 3, {}, true},
        {300, 200, 300, 8, {}, false},        {257, 4100, 257, 11, {}, true},
        {4000, 5000, 4000, 8, {}, true},      {1000, 1037, 1000, 4, {320, 320, 320}, true},
        {613, 900, 700, 3, {480, 96}, true},  {700, 1000, 700, 8, {464, 464}, true},
        {500, 600, 500, 4, {100, 250}, true}, {400, 100, 400, 2, {48}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << c.threads << " in " << c.piece_rows.size() + 1
                                        << " pieces");
        const auto rgba = busy_picture(c.w, c.h, c.stride_px);
        const std::uint64_t stride = std::uint64_t{c.stride_px} * 4;
        const PixelRows rows{rgba, c.w, c.h, PixelFormat::rgba, stride};
        std::vector<PixelRows> pieces;
        std::uint32_t top = 0;
        for (const std::uint32_t n : c.piece_rows) {
            pieces.push_back({std::span(rgba).subspan(top * stride, n * stride), c.w, n, PixelFormat::rgba, stride});
            top += n;
        }
        pieces.push_back({std::span(rgba).subspan(top * stride), c.w, c.h - top, PixelFormat::rgba, stride});
        const auto whole = encode_jpeg(rows, 92, 300, Chroma::full).value();
        const auto banded = encode_jpeg_in_bands(pieces, 92, 300, c.threads).value();
        EXPECT_EQ(count_restarts(banded) > 0, c.split);
        EXPECT_EQ(jfif_dpi(banded), std::optional<std::uint16_t>(300));
        const Decoded a = decode(whole), b = decode(banded);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.width, int(c.w));
        EXPECT_EQ(b.height, int(c.h));
        EXPECT_TRUE(a.rgb == b.rgb);
    }
}

TEST(BandJpeg, RefusesPiecesThatDoNotMakeOnePicture) {
    const std::vector<std::uint8_t> rgba(64 * 32 * 4, 9);
    const std::span<const std::uint8_t> all(rgba);
    const PixelRows narrow[] = {{all.first(64 * 16 * 4), 64, 16, PixelFormat::rgba},
                                {all.subspan(64 * 16 * 4), 32, 16, PixelFormat::rgba}};
    EXPECT_FALSE(encode_jpeg_in_bands(narrow, 90, 300));
    const PixelRows short_rows[] = {{all.first(64 * 15 * 4), 64, 16, PixelFormat::rgba}};
    EXPECT_FALSE(encode_jpeg_in_bands(short_rows, 90, 300));
    EXPECT_FALSE(encode_jpeg_in_bands({}, 90, 300));
}

}  // namespace
}  // namespace kalemo::exporting
