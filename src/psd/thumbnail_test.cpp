/*
 * Builds small PSD documents in memory, parses them and compares the drawn pixels with values
 * worked out by hand or by a second, simpler method. The first tests cover size, alpha, averaging
 * and colour conversion, the next ones the choice between merged image and layers, and two more
 * the scaled reading of large images and headers that promise too much data. The last two go
 * through real files in a fresh folder to check the cache. Most pictures are gradients, because a
 * merged image of one single colour is passed over when the document has layers.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "lib/files.hpp"
#include "support/colour_profiles.hpp"
#include "psd/cache_key.hpp"
#include "psd/test_dir.hpp"
#include "psd/thumbnail.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A w × h picture that is not uniform: a gradient in red, a fixed alpha.
Buffer picture(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    // Red is x * 255 / w in whole numbers, so a width of 4 gives 0, 63, 127 and 191. The first
    // pixel is therefore always (0, 50, 60), which no test layer uses.
    Buffer rgba;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) rgba.insert(rgba.end(), {std::uint8_t(x * 255 / w), 50, 60, alpha});
    return rgba;
}

// The picture's alpha is 100, so a result of 100 shows that the fourth channel was used as alpha
// and 255 shows that it was not.
TestDoc with_merged(std::uint32_t w, std::uint32_t h, Compression c, unsigned channels = 3) {
    TestDoc doc;
    doc.width = w, doc.height = h, doc.channels = std::uint16_t(channels);
    doc.merged = merged_image(picture(w, h, 100), w, h, channels, c);
    return doc;
}

// No merged image is set, so the renderer has only the layer to draw from. The layer covers the
// whole canvas, with top and left staying at their defaults.
TestDoc with_full_layer(std::uint32_t w, std::uint32_t h) {
    TestDoc doc;
    doc.width = w, doc.height = h;
    TestLayer layer;  // no channel data: opaque black
    layer.bottom = std::int32_t(h), layer.right = std::int32_t(w);
    doc.layers = {layer};
    return doc;
}

// The longer side is brought down to 480 and the other follows: 700 * 480 / 1000 = 336. A 300 ×
// 200 document is smaller than the limit and is not enlarged. For 2480 × 3508 the exact width is
// 339.3, which the merged image gives as 339 and the layers as 340, so the two ways of drawing are
// expected to round differently.
TEST(Thumbnail, SizesFromTheMergedImageAndFromTheLayers) {
    struct Case {
        TestDoc doc;
        std::uint64_t w, h;
    } cases[] = {
        {with_merged(1000, 700, Compression::raw), 480, 336},
        {with_merged(300, 200, Compression::packbits), 300, 200},
        {with_merged(2480, 3508, Compression::packbits), 339, 480},
        {with_full_layer(2480, 3508), 340, 480},
    };
    for (const Case& c : cases) {
        auto p = parsed(c.doc);
        auto image = render_psd(p->doc, 480);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->w, c.w);
        EXPECT_EQ(image->h, c.h);
    }
}

TEST(Thumbnail, MergedAlphaChannelAndBoxAverage) {
    // Reads the alpha of the first pixel only, which is enough because the picture has one alpha
    // throughout.
    auto alpha_of = [](TestDoc doc) {
        auto p = parsed(doc);
        auto image = render_psd(p->doc, 480);
        EXPECT_TRUE(image);
        return image ? image->rgba[3] : 0;
    };
    // In a PSD a negative layer count marks the first extra channel as the merged image's
    // transparency. Zero has no sign, so the document needs at least one layer to carry the mark.
    TestDoc rgba = with_merged(4, 2, Compression::raw, 4);
    rgba.layers.push_back(solid_layer(0, 0, 1, 1, {0, 0, 0, 255}));
    rgba.negative_count = true;
    EXPECT_EQ(alpha_of(rgba), 100);
    rgba.negative_count = false;
    EXPECT_EQ(alpha_of(rgba), 255) << "channel 3 read and passed over";

    TestDoc grey;
    grey.mode = 1, grey.channels = 2, grey.width = 2, grey.height = 1;
    grey.negative_count = true;
    grey.layers.push_back(solid_layer(0, 0, 1, 1, {0, 0, 0, 255}, Compression::raw, false, true));
    // Two bytes of compression type, then whole planes one after the other: grey 10 and 20, then
    // alpha 77 and 77. Each grey value has to appear in red, green and blue.
    grey.merged = Buffer{0, 0, 10, 20, 77, 77};
    auto p = parsed(grey);
    auto image = render_psd(p->doc, 480);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (Buffer{10, 10, 10, 77, 20, 20, 20, 77}));

    // Four source pixels 10, 20, 30, 41 in one target pixel give 25.
    TestDoc box;
    box.width = 2, box.height = 2;
    // After the two compression bytes come the red, green and blue planes of four pixels each. Red
    // sums to 101, and 101 / 4 drops its fraction to 25.
    box.merged = Buffer{0, 0, 10, 20, 30, 41, 0, 0, 0, 0, 9, 9, 9, 9};
    auto b = parsed(box);
    auto one = render_psd(b->doc, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->w, 1u);
    EXPECT_EQ(one->rgba, (Buffer{25, 0, 9, 255}));
}

// The image resources with the profile among others: a named block of odd length before it.
Buffer resources_with_profile(const std::vector<unsigned char>& icc) {
    Buffer out;
    // Appends one resource block: signature, big-endian id, name with its length byte, big-endian
    // data size, data. Both name and data are padded to even length, and a reader that missed a
    // pad byte would look for the next block one byte off.
    auto block = [&](std::uint16_t id, const std::string& name, const Buffer& data) {
        out.insert(out.end(), {'8', 'B', 'I', 'M', std::uint8_t(id >> 8), std::uint8_t(id & 0xFF)});
        out.push_back(std::uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        // The length byte counts towards the padding: "res" takes 1 + 3 = 4 bytes and needs none,
        // while an empty name takes 1 and gets one more.
        if (name.size() % 2 == 0) out.push_back(0);
        const auto n = std::uint32_t(data.size());
        out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
        out.insert(out.end(), data.begin(), data.end());
        // The pad byte is not included in the size written above: five data bytes are stored as
        // size 5 followed by six bytes.
        if (data.size() % 2) out.push_back(0);
    };
    block(1005, "res", Buffer(5, 7));
    block(1039, "", Buffer(icc.begin(), icc.end()));
    return out;
}

// A document in Adobe RGB is drawn in sRGB, from its layers and from its merged image alike, as
// the profile gives its colours; an untagged one keeps its numbers.
TEST(Thumbnail, ADocumentsColourProfileConvertsItsPixelsToSrgb) {
    const auto icc = kalemo::testing::profile_of(kalemo::testing::Space::adobe_rgb);
    const std::array<std::uint8_t, 3> colour{60, 170, 60};
    std::array<std::uint8_t, 3> srgb{};
    {
        // The expected colour comes straight from the colour library, independent of the renderer
        // under test. Sixteen-bit output keeps the rounding to a byte in the test's own hands.
        cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
        cmsHPROFILE to = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
        std::array<std::uint16_t, 3> wide{};
        cmsDoTransform(t, colour.data(), wide.data(), 1);
        // One 8-bit level is 257 sixteen-bit steps, and adding 128 rounds to the nearest: 400
        // becomes 528 / 257 = 2, and 65535 becomes 255.
        for (int k = 0; k < 3; ++k) srgb[k] = std::uint8_t((wide[k] + 128) / 257);
        cmsDeleteTransform(t);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
    }
    // The largest difference in any channel must be well above the tolerance of 1 used below;
    // otherwise pixels left unconverted could pass as converted.
    int apart = 0;
    for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(int(srgb[k]) - int(colour[k])));
    ASSERT_GT(apart, 10) << "the two spaces differ here";
    for (bool tagged : {true, false}) {
        SCOPED_TRACE(tagged);
        const std::array<std::uint8_t, 3>& want = tagged ? srgb : colour;
        TestDoc layered;
        layered.width = 4, layered.height = 4;
        layered.layers.push_back(solid_layer(0, 0, 4, 4, {colour[0], colour[1], colour[2], 255}));
        TestDoc merged = with_merged(4, 4, Compression::raw);
        // Replaces the gradient with the one test colour, so that any pixel can be compared with
        // the same expected value.
        Buffer rgba;
        for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {colour[0], colour[1], colour[2], 255});
        merged.merged = merged_image(rgba, 4, 4, 3, Compression::raw);
        if (tagged) layered.resources = merged.resources = resources_with_profile(icc);

        auto from_layers = render_psd(parsed(layered)->doc, 480);
        ASSERT_TRUE(from_layers);
        auto p = parsed(merged);
        // Calls the merged reader directly, so the result cannot have come from another way of
        // drawing.
        auto from_merged = read_merged_image(p->doc, 480);
        ASSERT_TRUE(from_merged);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(from_layers->rgba[k], want[k], 1) << "layers, channel " << k;
            EXPECT_NEAR(from_merged->image.rgba[k], want[k], 1) << "merged image, channel " << k;
        }
    }
}

TEST(Thumbnail, UnusableMergedImagesFallBackToTheLayers) {
    // Adds a red layer over the whole canvas. Red in the result then proves the layers were drawn,
    // since the merged images start with (0, 50, 60) or white.
    auto red_layer = [](TestDoc doc) {
        doc.layers.push_back(solid_layer(0, 0, std::int32_t(doc.height), std::int32_t(doc.width), {255, 0, 0, 255}));
        return doc;
    };
    // Three reasons to pass over a merged image: a zlib-compressed one, one that is a single
    // colour although there are layers, and one whose packed data ends a byte early.
    TestDoc zlib = red_layer(with_merged(8, 4, Compression::zlib));
    TestDoc uniform = red_layer(with_merged(8, 4, Compression::raw));
    uniform.merged = merged_image(Buffer(8 * 4 * 4, 255), 8, 4, 3, Compression::raw);
    TestDoc cut = red_layer(with_merged(8, 4, Compression::packbits));
    // Calling pop_back on an empty buffer is undefined, so this has to hold first.
    ASSERT_FALSE(cut.merged->empty());
    cut.merged->pop_back();
    for (const TestDoc& doc : {zlib, uniform, cut}) {
        auto p = parsed(doc);
        auto image = render_psd(p->doc, 480);
        ASSERT_TRUE(image);
        EXPECT_EQ((Buffer(image->rgba.begin(), image->rgba.begin() + 4)), (Buffer{255, 0, 0, 255}));
    }
    // A flat single-colour document without layers keeps its colour.
    TestDoc flat;
    flat.width = 8, flat.height = 4;
    flat.merged = merged_image(Buffer(8 * 4 * 4, 200), 8, 4, 3, Compression::packbits);
    auto p = parsed(flat);
    auto image = render_psd(p->doc, 480);
    ASSERT_TRUE(image);
    EXPECT_EQ((Buffer(image->rgba.begin(), image->rgba.begin() + 4)), (Buffer{200, 200, 200, 255}));
    // Neither a merged image nor layers: transparent.
    TestDoc empty;
    // The default test document is 8 × 8, which gives 256 zero bytes.
    auto e = parsed(empty);
    auto clear = render_psd(e->doc, 480);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->rgba, Buffer(8 * 8 * 4, 0));
}

// A photograph-like picture with hard edges across rows and columns: smooth light, noise,
// bars one to three pixels tall, and a half-transparent square.
Buffer detailed_picture(std::uint32_t w, std::uint32_t h) {
    Buffer rgba(std::size_t(w) * h * 4);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on every run
    // and platform.
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
            // Whole-number division makes the bars grow downwards: one row tall above row 700, two
            // from there to row 1399, three from row 1400. Every 131st column is a bar as well.
            const bool bar = y % 97 < 1 + y / 700 || x % 131 == 0;
            const bool square = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
            // The gradient stays below 200 and the noise adds at most 15, so the sum fits a byte
            // without wrapping.
            p[0] = bar ? 250 : std::uint8_t(x * 200 / w + (noise >> 28));
            p[1] = bar ? 10 : std::uint8_t(y * 200 / h + (noise >> 24 & 15));
            p[2] = square ? 240 : std::uint8_t(60 + (noise >> 20 & 31));
            p[3] = square ? 128 : 255;
        }
    return rgba;
}

// Every stored pixel averaged into its thumbnail pixel, from the merged image read whole.
RgbaImage box_average(const RgbaImage& full, std::uint64_t tw, std::uint64_t th) {
    // Each channel is averaged on its own, without weighting colour by alpha. The target must not
    // be larger than the source in either direction, or some count would stay zero and the
    // division below would fail.
    std::vector<std::uint64_t> sums(tw * th * 4), counts(tw * th);
    for (std::uint64_t y = 0; y < full.h; ++y)
        for (std::uint64_t x = 0; x < full.w; ++x) {
            // Maps a source pixel to its target by whole-number scaling: from 2400 to 480 columns,
            // column 7 lands in 7 * 480 / 2400 = 1, together with columns 5 to 9.
            const std::uint64_t t = std::min(y * th / full.h, th - 1) * tw + std::min(x * tw / full.w, tw - 1);
            for (int k = 0; k < 4; ++k) sums[t * 4 + k] += full.rgba[(y * full.w + x) * 4 + k];
            ++counts[t];
        }
    RgbaImage out = RgbaImage::transparent(tw, th);
    for (std::uint64_t i = 0; i < sums.size(); ++i) out.rgba[i] = std::uint8_t(sums[i] / counts[i / 4]);
    return out;
}

// A large merged image is read at the thumbnail's scale, not whole: the picture stays the
// one that averaging every pixel gives, within a level on average and a few at hard edges.
TEST(Thumbnail, AScaledReadOfTheMergedImageMatchesTheWholeOneAveraged) {
    for (Compression c : {Compression::raw, Compression::packbits}) {
        TestDoc doc;
        doc.width = 2400, doc.height = 1700, doc.channels = 4;
        doc.negative_count = true;  // alpha from channel 3
        doc.layers.push_back(solid_layer(0, 0, 1, 1, {0, 0, 0, 255}));
        doc.merged = merged_image(detailed_picture(doc.width, doc.height), doc.width, doc.height, 4, c);
        auto p = parsed(doc);
        // The limit equals the longer side, so this read is not reduced and can serve as the
        // reference.
        const auto full = read_merged_image(p->doc, 2400);
        ASSERT_TRUE(full);
        ASSERT_EQ(full->image.w, 2400u);
        for (std::uint32_t side : {100u, 240u, 480u}) {
            auto thumb = render_psd(p->doc, side);
            ASSERT_TRUE(thumb);
            const RgbaImage expected = box_average(full->image, thumb->w, thumb->h);
            ASSERT_EQ(thumb->w, side);
            // The fraction is dropped: side 100 gives 70 rows from 70.8, while 240 and 480 give
            // exactly 170 and 340.
            ASSERT_EQ(thumb->h, std::uint64_t(1700.0 * side / 2400));
            // Two measures are kept: the worst value bounds errors at single edges, the mean
            // catches a small shift spread over the whole picture.
            int worst = 0;
            double total = 0;
            for (std::size_t i = 0; i < expected.rgba.size(); ++i) {
                const int d = std::abs(int(thumb->rgba[i]) - int(expected.rgba[i]));
                worst = std::max(worst, d);
                total += d;
            }
            // Where each thumbnail row takes all its source rows (480 here) the result is exact;
            // where it takes a sample, a bar one pixel tall weighs an eighth instead of a tenth
            // or nothing, and the pixels that hold it differ by up to that much.
            EXPECT_LE(worst, side == 480 ? 0 : 32) << "side " << side;
            EXPECT_LT(total / double(expected.rgba.size()), 1.0) << "side " << side;
        }
    }
}

TEST(Thumbnail, AHeaderBiggerThanItsMergedDataAllocatesNothing) {
    // 200,000 × 200,000 would be 160 GB of pixels; the file holds a few bytes of them.
    for (Compression c : {Compression::raw, Compression::packbits}) {
        // The merged data is made for 8 × 4 before the header grows. The claimed pixel count,
        // 40,000,000,000, also exceeds 32 bits, and both a full-size and a reduced read must
        // refuse it.
        TestDoc doc = with_merged(8, 4, c);
        doc.width = doc.height = 200000;
        auto p = parsed(doc);
        EXPECT_FALSE(read_merged_image(p->doc, 200000));
        EXPECT_FALSE(read_merged_image(p->doc, 480));
    }
}

TEST(Thumbnail, ElementThumbnailsAreCachedByKey) {
    const fs::path dir = fresh_test_dir();
    const fs::path psd = dir / "element.psd";
    write_file(psd, write_psd(with_merged(960, 480, Compression::packbits)));
    const fs::path thumbs = dir / "psd-thumbs";
    auto first = psd_element_thumbnail(psd.string(), thumbs);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (thumbs / (psd_cache_key(psd.string()) + ".png")).string());
    auto png = read_file_bytes(*first);
    ASSERT_TRUE(png);
    // Makes sure the header bytes compared next exist. In a PNG, width and height are big-endian
    // at offsets 16 and 20: 0x01E0 is 480 and 0xF0 is 240.
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ((Buffer(png->begin() + 16, png->begin() + 24)), (Buffer{0, 0, 1, 0xE0, 0, 0, 0, 0xF0})) << "480 × 240";
    // No temporary file may be left beside the finished thumbnail.
    for (const auto& entry : fs::directory_iterator(thumbs)) EXPECT_EQ(entry.path().extension(), ".png");

    // Saved again: a new file beside the old one.
    fs::last_write_time(psd, fs::last_write_time(psd) - std::chrono::hours(2));
    // The document's bytes are unchanged and only its modification time moved, here backwards, so
    // the key must depend on that time.
    auto second = psd_element_thumbnail(psd.string(), thumbs);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(fs::exists(*first));

    // A document in colour mode 4 and a path with no file behind it both give no thumbnail instead
    // of an exception.
    TestDoc cmyk;
    cmyk.mode = 4;
    write_file(dir / "cmyk.psd", write_psd(cmyk));
    EXPECT_EQ(psd_element_thumbnail((dir / "cmyk.psd").string(), thumbs), std::nullopt);
    EXPECT_EQ(psd_element_thumbnail((dir / "none.psd").string(), thumbs), std::nullopt);
}

TEST(Thumbnail, SecondCallReusesTheFile) {
    const fs::path dir = fresh_test_dir();
    const fs::path psd = dir / "element.psd";
    write_file(psd, write_psd(with_merged(20, 10, Compression::raw)));
    const fs::path thumbs = dir / "thumbs";
    auto first = psd_element_thumbnail(psd.string(), thumbs);
    ASSERT_TRUE(first);
    // Overwriting the thumbnail leaves the document itself untouched, so its key and target path
    // stay the same.
    write_file(*first, {42});  // not a PNG any more: still returned, never read
    auto again = psd_element_thumbnail(psd.string(), thumbs);
    ASSERT_TRUE(again);
    EXPECT_EQ(*read_file_bytes(*again), Buffer{42});
}

}  // namespace
}  // namespace kalemo::psd
