/*
 * Round-trips small synthetic pictures through encode_png and encode_jpeg and judges the results
 * with libpng and TurboJPEG directly, so the encoders are not checked against themselves. PNG
 * output must give back the exact input bytes, while JPEG output is compared by its worst channel
 * error, its chroma sampling and its size. The refusal test feeds one 36-byte buffer under
 * mismatched sizes to both encoders and expects the same error text from each. The input pictures
 * come from gradient or are built in the test, with packed rows throughout.
 */
#include "lib/image_encode.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace kalemo {
namespace {

// A smooth ramp with a different value in every channel, so that a swapped or dropped channel shows.
std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h, std::size_t channels) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * channels);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const std::size_t pixel = i / channels, c = i % channels;
        // With w = 13, pixel 14 is column 1 of row 1, so its colours are 4 + 2 = 6, then 46 and
        // 86, and its alpha is 40 + 14 = 54. Alpha stays within 40 to 239, so it is never fully
        // clear or fully opaque.
        px[i] =
            static_cast<std::uint8_t>(c == 3 ? 40 + pixel % 200 : ((pixel % w) * 4 + (pixel / w) * 2 + c * 40) % 256);
    }
    return px;
}

// Decodes with libpng's simplified API into packed rows of `format`, and leaves the header's width
// and height in `image` for the caller. A failed step is recorded as a test failure but does not
// stop the function.
std::vector<std::uint8_t> png_decode(const std::vector<std::uint8_t>& file, std::uint32_t format, png_image& image) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    // Set after the header read, which fills in the file's own format. libpng converts to this
    // one, so equal pixels alone do not prove how the file stores them.
    image.format = format;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) << image.message;
    return px;
}

TEST(ImageEncode, PngKeepsEveryByteOfRgbAndRgba) {
    struct Case {
        PixelFormat format;
        std::size_t channels;
        std::uint32_t png_format;
        // Compared with byte 25 of the file: the 8-byte signature, then IHDR's length (4), type
        // (4), width (4), height (4) and bit depth (1) come before it.
        png_byte color_type;
    };
    for (const Case c : {Case{PixelFormat::rgb, 3, PNG_FORMAT_RGB, PNG_COLOR_TYPE_RGB},
                         Case{PixelFormat::rgba, 4, PNG_FORMAT_RGBA, PNG_COLOR_TYPE_RGB_ALPHA}}) {
        // 13 RGB pixels make a 39-byte row, no multiple of 4, so padding slipped in between rows
        // would show.
        const auto px = gradient(13, 7, c.channels);
        auto file = encode_png({px, 13, 7, c.format});
        ASSERT_TRUE(file) << file.error();
        png_image image;
        const auto back = png_decode(*file, c.png_format, image);
        EXPECT_EQ(image.width, 13u);
        EXPECT_EQ(image.height, 7u);
        EXPECT_EQ(back, px) << c.channels;
        // The stored colour type, so that RGB is not written with a needless alpha channel.
        EXPECT_EQ((*file)[25], c.color_type);
    }
}

// Screen images keep colour at half resolution; print keeps it at every pixel, so a one-pixel
// colour edge stays where it is.
TEST(ImageEncode, JpegIsBaselineOfTheColourChannelsAtTheChromaAsked) {
    const auto rgb = gradient(32, 16, 3);
    // The alpha here varies from 40 to 239, so blending it into the colours, rather than dropping
    // it, would make the two files differ.
    auto rgba = gradient(32, 16, 4);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (std::size_t c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c];
    // Red and blue columns in turn: only full chroma holds them apart.
    std::vector<std::uint8_t> stripes(32 * 16 * 3);
    // The width is even, so the parity of i is the parity of the column, and each side-by-side
    // pair that 4:2:0 averages holds one red and one blue pixel.
    for (std::size_t i = 0; i < stripes.size() / 3; ++i) {
        const bool red = i % 2 == 0;
        stripes[i * 3] = red ? 230 : 20, stripes[i * 3 + 1] = 20, stripes[i * 3 + 2] = red ? 20 : 230;
    }
    struct Case {
        Chroma chroma;
        int sampling;
        bool stripes_kept;
    };
    for (const Case c : {Case{Chroma::half, TJSAMP_420, false}, Case{Chroma::full, TJSAMP_444, true}}) {
        SCOPED_TRACE(c.sampling);
        auto from_rgb = encode_jpeg({rgb, 32, 16, PixelFormat::rgb}, 90, 0, c.chroma);
        auto from_rgba = encode_jpeg({rgba, 32, 16, PixelFormat::rgba}, 90, 0, c.chroma);
        ASSERT_TRUE(from_rgb) << from_rgb.error();
        ASSERT_TRUE(from_rgba) << from_rgba.error();
        // Alpha is dropped: the same colours make the same file.
        EXPECT_EQ(*from_rgb, *from_rgba);

        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, sampling = -1, colorspace = -1;
        ASSERT_EQ(tjDecompressHeader3(tj, from_rgb->data(), from_rgb->size(), &w, &h, &sampling, &colorspace), 0);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 16);
        EXPECT_EQ(sampling, c.sampling);
        std::vector<std::uint8_t> back(rgb.size());
        // The 0 after the width is the pitch, meaning packed rows, to match the layout of `rgb`.
        ASSERT_EQ(tjDecompress2(tj, from_rgb->data(), from_rgb->size(), back.data(), 32, 0, 16, TJPF_RGB, 0), 0);
        int worst = 0;
        for (std::size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::abs(int(back[i]) - int(rgb[i])));
        EXPECT_LT(worst, 40);  // lossy, but the picture is the one given

        // Quality 100 keeps quantisation loss small, so what error remains comes mainly from the
        // chroma sampling.
        const auto striped = encode_jpeg({stripes, 32, 16, PixelFormat::rgb}, 100, 0, c.chroma).value();
        ASSERT_EQ(tjDecompress2(tj, striped.data(), striped.size(), back.data(), 32, 0, 16, TJPF_RGB, 0), 0);
        tjDestroy(tj);
        worst = 0;
        for (std::size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::abs(int(back[i]) - int(stripes[i])));
        // At half chroma a red and a blue neighbour share one averaged colour, which puts channels
        // off by tens of levels; at full chroma the error must stay under 16.
        EXPECT_EQ(worst < 16, c.stripes_kept) << worst;

        // Shows that the quality reaches the encoder: 20 must give a smaller file than 90 for the
        // same picture.
        const auto low = encode_jpeg({rgb, 32, 16, PixelFormat::rgb}, 20, 0, c.chroma);
        ASSERT_TRUE(low);
        EXPECT_LT(low->size(), from_rgb->size());
    }
}

TEST(ImageEncode, RefusesRowsThatDoNotMatchTheSize) {
    // 36 bytes, exactly a packed 4×3 RGB picture, the one size accepted at the end of the test.
    const std::vector<std::uint8_t> px(12 * 3);
    struct Case {
        std::span<const std::uint8_t> bytes;
        std::uint64_t w, h;
        PixelFormat format;
        const char* error;
    };
    // In order, the sizes after the two empty ones would need 48, 24, 48 and 3221225472 bytes. A
    // zero side is reported as empty although its byte count does not match either, so that check
    // has to come first.
    for (const Case& c : {Case{px, 0, 3, PixelFormat::rgb, "Cannot encode an empty image"},
                          Case{px, 4, 0, PixelFormat::rgb, "Cannot encode an empty image"},
                          Case{px, 4, 4, PixelFormat::rgb, "Invalid image size"},   // too few bytes
                          Case{px, 4, 2, PixelFormat::rgb, "Invalid image size"},   // too many
                          Case{px, 4, 3, PixelFormat::rgba, "Invalid image size"},  // 3 bytes a pixel given
                          Case{px, 1u << 30, 1, PixelFormat::rgb, "Invalid image size"}}) {
        auto png = encode_png({c.bytes, c.w, c.h, c.format});
        auto jpeg = encode_jpeg({c.bytes, c.w, c.h, c.format}, 80);
        ASSERT_FALSE(png) << c.w << "×" << c.h;
        ASSERT_FALSE(jpeg) << c.w << "×" << c.h;
        EXPECT_EQ(png.error(), c.error);
        EXPECT_EQ(jpeg.error(), c.error);
    }
    EXPECT_TRUE(encode_png({px, 4, 3, PixelFormat::rgb}));
}

}  // namespace
}  // namespace kalemo
