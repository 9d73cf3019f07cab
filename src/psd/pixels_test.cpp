/*
 * Builds small documents with the test writer, parses them and checks the RGBA bytes the layer
 * decoder gives for them, mostly against values worked out by hand. Many tests go through a helper
 * that makes a new decoder for one call, so nothing carries over between layers. The clipping and
 * drawing tests instead keep one decoder over several calls, because its clip_base slot hands a
 * base layer's pixels to the clipped layers above it, which makes the call order matter. The later
 * tests compare whole pictures from draw_layers and render_psd with the same kind of expectation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "psd/doc_file.hpp"
#include "psd/messages.hpp"
#include "psd/layer_tree.hpp"
#include "psd/pixels.hpp"
#include "psd/render.hpp"
#include "psd/test_dir.hpp"
#include "psd/test_psd_writer.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;

// Appends the bytes in r, g, b, a order with no row length, so a picture of several rows is
// written as its pixels row after row.
Buffer row_rgba(std::initializer_list<Rgba> pixels) {
    Buffer out;
    for (const Rgba& p : pixels) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

// Starts with an empty clip base and asks for none to be kept, so it suits layers judged alone. An
// error fails the test here and then turns into nullopt; a caller's EXPECT_FALSE on the result
// therefore stands for a call that succeeded but gave no pixels, not for a refused one.
std::optional<LayerPixels> decode(const PsdDoc& doc, std::size_t index, double scale = 1.0) {
    LayerDecoder decoder{&doc, scale, std::nullopt};
    auto result = decode_layer_pixels(decoder, index, false);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : std::nullopt;
}

TEST(LayerPixels, ScalingAveragesColourByAlphaAndMapsColumnsWithTheLeftFraction) {
    TestDoc test;
    test.width = 8, test.height = 2;
    // At scale 0.5 columns 1, 2, 3 map to 0, 1, 1.
    test.layers.push_back(image_layer(0, 1, 3, 1, row_rgba({{10, 0, 0, 255}, {200, 0, 0, 255}, {0, 0, 0, 0}})));
    auto p = parsed(test);
    auto pixels = decode(p->doc, 0, 0.5);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->x, 0);
    // The layer spans document columns 1 to 4, which at 0.5 is 0.5 to 2, rounded outwards to 0 and
    // 2.
    EXPECT_EQ(pixels->w, 2u);
    EXPECT_EQ(pixels->h, 1u);
    // The second pixel averages an opaque 200 with a fully transparent 0. Weighted by alpha the
    // colour is (200×255 + 0×0) / 255 = 200, where a plain average would darken it to 100. The
    // alpha is (255 + 0) / 2 = 127.5, cut to 127.
    EXPECT_EQ(pixels->rgba, row_rgba({{10, 0, 0, 255}, {200, 0, 0, 127}}));
}

TEST(LayerPixels, EveryCompressionAndGreyscaleDecodeTheSamePixels) {
    // The alphas 128 and 7 show that colours under partial alpha come back exactly as stored,
    // neither premultiplied nor dropped.
    const Buffer rgba = row_rgba({{1, 2, 3, 255}, {40, 50, 60, 128}, {7, 7, 7, 7}, {250, 0, 9, 255}});
    // Version 2 is the large-document form, so the psb flag has to reach both the document's
    // version and the channel encoder, or the two would disagree on field widths.
    for (bool psb : {false, true})
        for (Compression c :
             {Compression::raw, Compression::packbits, Compression::zlib, Compression::zlib_predicted}) {
            TestDoc test;
            test.version = psb ? 2 : 1;
            test.width = 2, test.height = 2;
            test.layers.push_back(image_layer(0, 0, 2, 2, rgba, c, psb));
            auto p = parsed(test);
            auto pixels = decode(p->doc, 0);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(pixels->rgba, rgba) << int(c);
        }
    TestDoc grey;
    grey.mode = 1, grey.channels = 1;
    // Only the 90 is expected to matter: the single grey channel fills red, green and blue, while
    // the two zeros given here do not show in the result.
    grey.layers.push_back(solid_layer(0, 0, 1, 2, {90, 0, 0, 200}, Compression::packbits, false, true));
    auto p = parsed(grey);
    auto pixels = decode(p->doc, 0);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->rgba, row_rgba({{90, 90, 90, 200}, {90, 90, 90, 200}}));
}

// A large document's channels are read from its file a window at a time while their rows
// are decoded: rows, row counts and zlib input that straddle windows decode as they do from
// memory, whole and scaled down (where unused rows are stepped over).
TEST(LayerPixels, ChannelsLargerThanTheReadWindowDecodeFromTheFileAsFromMemory) {
    constexpr std::uint32_t w = 1100, h = 1000;  // each channel past one window
    // 1100 × 1000 is 1,100,000 samples. If the window grew past that, a channel would fit in one
    // read and the test would no longer cover any straddling, so the build stops instead.
    static_assert(std::uint64_t(w) * h > StreamedRange::WINDOW);
    Buffer rgba(std::size_t(w) * h * 4);
    std::uint64_t state = 0x243F6A8885A308D3ull;
    // A fixed start value gives the same noise on every run. Noise hardly compresses, so the
    // packed channels also stay about as long as the raw ones and cross window borders. The top
    // byte is taken because the low bits of such a generator repeat after short periods.
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        rgba[i] = std::uint8_t(state >> 56);
        if (i % 4 == 3) rgba[i] |= 1;  // never transparent, so every colour is kept
    }
    const struct {
        Compression compression;
        bool psb;
    } cases[] = {{Compression::raw, false},
                 {Compression::packbits, false},
                 {Compression::packbits, true},
                 {Compression::zlib_predicted, false}};
    const std::filesystem::path dir = fresh_test_dir();
    for (const auto& c : cases) {
        TestDoc test;
        test.version = c.psb ? 2 : 1;
        test.width = w, test.height = h;
        test.layers.push_back(image_layer(0, 0, w, h, rgba, c.compression, c.psb));
        const Buffer written = write_psd(test);
        const std::filesystem::path path = dir / "large.psd";
        // Every case writes to the same path, and the decodes below still read from that file, so
        // from_file must be finished with before the next turn overwrites it. Its scope ends with
        // the loop body.
        write_file(path, written);
        auto file = DocFile::open(path);
        ASSERT_TRUE(file) << file.error();
        auto from_file = parse_psd_file(std::move(*file));
        ASSERT_TRUE(from_file) << from_file.error();
        // Shows that the parsed document holds less than one window of bytes. Otherwise both
        // decodes could be running from memory and their agreement would prove nothing.
        ASSERT_LT(from_file->bytes.size(), StreamedRange::WINDOW) << "the channel data is read from the file";
        auto in_memory = parse_psd(Bytes(written));
        ASSERT_TRUE(in_memory) << in_memory.error();
        const auto label = "compression " + std::to_string(int(c.compression)) + " psb " + std::to_string(c.psb);
        auto whole = decode(*from_file, 0);
        ASSERT_TRUE(whole) << label;
        EXPECT_TRUE(whole->rgba == rgba) << label;
        // No result is worked out by hand for this scale; the in-memory decode of the same bytes
        // serves as the reference.
        auto scaled = decode(*from_file, 0, 0.37);
        auto scaled_in_memory = decode(*in_memory, 0, 0.37);
        ASSERT_TRUE(scaled && scaled_in_memory) << label;
        EXPECT_TRUE(scaled->rgba == scaled_in_memory->rgba) << label;
    }
}

TEST(LayerPixels, SizeLimitsEdgesAndMissingChannels) {
    TestDoc test;
    test.width = 4, test.height = 4;
    TestLayer opaque = solid_layer(0, 0, 1, 1, {5, 6, 7, 0});
    // The first channel is the transparency one. The pixel was given alpha 0, so the expected 255
    // can come only from the rule for a missing channel, not from the sample.
    opaque.channels.erase(opaque.channels.begin());  // no transparency channel: opaque
    TestLayer wide = solid_layer(0, 0, 1, 300000, {1, 2, 3, 255});
    TestLayer too_wide = solid_layer(0, 0, 1, 300001, {1, 2, 3, 255});
    TestLayer too_many;
    too_many.bottom = 30000, too_many.right = 30001;
    // Columns -2 to 2 on a canvas that starts at 0: the left two are cut off, which leaves x = 0
    // and a width of 2.
    TestLayer overhang = solid_layer(1, -2, 2, 2, {9, 9, 9, 255});
    TestLayer outside = solid_layer(0, 10, 1, 12, {9, 9, 9, 255});
    TestLayer clear = solid_layer(0, 0, 2, 2, {9, 9, 9, 0});
    test.layers = {opaque, wide, too_wide, too_many, overhang, outside, clear};
    auto p = parsed(test);
    auto a = decode(p->doc, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rgba, row_rgba({{5, 6, 7, 255}}));
    // At this scale 300,000 columns come to about 30, so the check is on the accepted source width
    // without producing a large picture.
    auto b = decode(p->doc, 1, 0.0001);
    ASSERT_TRUE(b) << "300 000 pixels wide is allowed";
    EXPECT_EQ(b->rgba[3], 255);
    // An oversized layer is a success without pixels. The layer beside the canvas and the one with
    // alpha 0 throughout, checked at the end, have the same outcome, so callers can skip all of
    // them alike.
    EXPECT_FALSE(decode(p->doc, 2));
    EXPECT_FALSE(decode(p->doc, 3));
    auto c = decode(p->doc, 4);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 0);
    EXPECT_EQ(c->w, 2u);
    EXPECT_FALSE(decode(p->doc, 5));
    EXPECT_FALSE(decode(p->doc, 6));
}

// A file of a few hundred bytes may claim a layer of hundreds of millions of pixels; the
// decoder must refuse it at once rather than walk every claimed row.
TEST(LayerPixels, ClaimsTheChannelDataCannotFillAreRefused) {
    // The first two bytes are the big-endian compression code, 2 for zlib. The stream behind them
    // inflates to 4096 bytes, while the layer claims 400,000,000 samples per channel. Deflate
    // shrinks data by about 1032 to 1 at best, so such a claim would need some 387,000 bytes of
    // input.
    const Buffer tiny_zlib = [] {
        Buffer b = {0, 2};
        for (std::uint8_t x : zlib_compress(Buffer(4096, 7))) b.push_back(x);
        return b;
    }();
    // Each channel is an id and its data, starting with the compression code. Every case falls
    // short in its own way: three raw samples or fewer, a PackBits row table of four bytes or none
    // where 20,000 rows at two bytes need 40,000, a short zlib stream, and no data at all, not
    // even a code.
    const std::pair<const char*, std::vector<TestChannel>> cases[] = {
        {"raw with a few bytes", {{-1, {0, 0, 1, 2, 3}}, {0, {0, 0, 1}}, {1, {0, 0, 1}}, {2, {0, 0, 1}}}},
        {"PackBits with only part of its row table", {{-1, {0, 1, 0, 0, 0, 0}}, {0, {0, 1}}, {1, {0, 1}}, {2, {0, 1}}}},
        {"zlib far beyond deflate's ratio", {{-1, tiny_zlib}, {0, tiny_zlib}, {1, tiny_zlib}, {2, tiny_zlib}}},
        {"empty channels", {{-1, {}}, {0, {}}, {1, {}}, {2, {}}}},
    };
    for (const auto& [what, channels] : cases) {
        TestDoc test;
        test.width = test.height = 20000;
        TestLayer huge;
        huge.bottom = huge.right = 20000;
        huge.channels = channels;
        test.layers = {huge};
        auto p = parsed(test);
        ASSERT_TRUE(p) << what;
        // Calls the decoder directly because the helper would report the expected error as a test
        // failure.
        LayerDecoder decoder{&p->doc, 0.05, std::nullopt};
        auto result = decode_layer_pixels(decoder, 0, false);
        ASSERT_FALSE(result) << what;
        // The outcome must be the damage error that names the layer, not an empty success as for a
        // layer over the size limits.
        EXPECT_EQ(result.error(), damaged_layer("", 0)) << what;
    }
}

// Several source rows fall into one canvas row when scaling down; their colours are averaged
// by alpha and their alphas averaged, with rows mapped from the layer's own top.
TEST(LayerPixels, ScalingAveragesSeveralSourceRows) {
    TestDoc test;
    test.width = 2, test.height = 10;
    // Rows 2..7 of the document; at scale 0.5 rows 2,3 → 1, rows 4,5 → 2, rows 6,7 → 3.
    const Buffer rgba = row_rgba({{10, 0, 0, 255},
                                  {30, 0, 0, 255},  // → 20, opaque
                                  {100, 0, 0, 255},
                                  {0, 0, 0, 0},  // → 100 (only the opaque one counts), half alpha
                                  {200, 40, 0, 128},
                                  {100, 20, 0, 128}});  // → 150, 30, alpha 128
    test.layers.push_back(image_layer(2, 0, 1, 6, rgba));
    auto p = parsed(test);
    auto pixels = decode(p->doc, 0, 0.5);
    ASSERT_TRUE(pixels);
    // The layer's top is 2 × 0.5 = 1 and its bottom 8 × 0.5 = 4, which gives three canvas rows.
    EXPECT_EQ(pixels->y, 1);
    EXPECT_EQ(pixels->h, 3u);
    EXPECT_EQ(pixels->rgba, row_rgba({{20, 0, 0, 255}, {100, 0, 0, 127}, {150, 30, 0, 128}}));
}

// A mask whose rectangle starts below the layer's: mask rows are read from the mask's own
// top, and rows outside it take the mask's default colour.
TEST(LayerPixels, AVerticallyOffsetMaskLinesUpWithItsOwnRows) {
    TestDoc test;
    test.width = 1, test.height = 8;
    TestLayer l = solid_layer(2, 0, 6, 1, {100, 100, 100, 255});  // rows 2..5
    l.mask = TestMask{3, 0, 5, 1, 0, 0, 20};                      // rows 3..4
    // Two samples for a mask one column wide: 255 belongs to document row 3 and 64 to row 4.
    l.channels.push_back({-2, encode_channel(Buffer{255, 64}, 1, 2, Compression::raw, false)});
    test.layers = {l};
    auto p = parsed(test);
    auto pixels = decode(p->doc, 0);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->y, 2);
    Buffer alphas;
    // Starts at byte 3 and steps by 4 to pick out the alphas, one per row as the layer is one
    // pixel wide.
    for (std::size_t i = 3; i < pixels->rgba.size(); i += 4) alphas.push_back(pixels->rgba[i]);
    // Rows 2 and 5 lie outside the mask and take its default of 0. Counting mask rows from the
    // layer's top would give 255, 64, 0, 0 instead.
    EXPECT_EQ(alphas, (Buffer{0, 255, 64, 0}));
}

TEST(LayerPixels, UserMasks) {
    TestDoc test;
    test.width = 4, test.height = 1;
    // Each layer is opaque over the whole canvas, so the resulting alphas show the mask's effect
    // directly.
    auto masked = [](TestMask mask, std::uint8_t sample) {
        TestLayer l = solid_layer(0, 0, 1, 4, {100, 100, 100, 255});
        l.mask = mask;
        // The sample count comes from the mask's own rectangle, which need not match the layer's:
        // two columns for the first mask, four for the third.
        const auto w = std::uint32_t(mask.right - mask.left), h = std::uint32_t(mask.bottom - mask.top);
        l.channels.push_back({-2, encode_channel(Buffer(std::size_t(w) * h, sample), w, h, Compression::zlib, false)});
        return l;
    };
    test.layers = {
        masked({0, 0, 1, 2, 0, 0, 20}, 255),     // covers the left half; outside is 0
        masked({0, 0, 1, 2, 0, 2, 20}, 255),     // the same, disabled
        masked({0, 0, 1, 4, 0, 0, 20}, 128),     // half-transparent everywhere
        masked({0, 0, 1, 300001, 0, 0, 20}, 0),  // larger than a layer may be: ignored
    };
    auto p = parsed(test);
    auto alphas = [](const std::optional<LayerPixels>& px) {
        Buffer a;
        // Testing px in the loop condition makes a layer without pixels give an empty list, so the
        // comparison fails in the ordinary way instead of reading through an empty optional.
        for (std::size_t i = 3; px && i < px->rgba.size(); i += 4) a.push_back(px->rgba[i]);
        return a;
    };
    EXPECT_EQ(alphas(decode(p->doc, 0)), (Buffer{255, 255, 0, 0}));
    EXPECT_EQ(alphas(decode(p->doc, 1)), (Buffer{255, 255, 255, 255}));
    EXPECT_EQ(alphas(decode(p->doc, 2)), (Buffer{128, 128, 128, 128}));
    // This mask's samples and its default are all 0, so applying it would hide the layer
    // completely. Full alpha shows that the mask was left out while the layer itself was kept.
    EXPECT_EQ(alphas(decode(p->doc, 3)), (Buffer{255, 255, 255, 255}));
}

TEST(LayerPixels, ClippingUsesTheBaseKeptByTheDecoder) {
    TestDoc test;
    test.width = 2, test.height = 1;
    TestLayer base = image_layer(0, 0, 2, 1, row_rgba({{0, 0, 0, 255}, {0, 0, 0, 0}}));
    TestLayer clipped = solid_layer(0, 0, 1, 2, {200, 0, 0, 255});
    clipped.clipping = 1;
    TestLayer hidden_base = base;
    hidden_base.flags = 2;
    TestLayer group_end = divider();
    // Bottom layer first: 0 is the base of 1 and 2, the hidden 3 is the base of 4, and the divider
    // at 5 stands between 6 and anything it could clip to.
    test.layers = {base, clipped, clipped, hidden_base, clipped, group_end, clipped};
    auto p = parsed(test);
    LayerDecoder decoder{&p->doc, 1.0, std::nullopt};

    // The last argument asks the decoder to keep this layer's pixels as the clip base. Without it
    // the next two calls would have nothing to clip to.
    ASSERT_TRUE(decode_layer_pixels(decoder, 0, true));
    auto one = decode_layer_pixels(decoder, 1, false);
    ASSERT_TRUE(one && *one);
    // The base's alpha multiplies the clipped layer's: 255 stays 255 over the opaque pixel and
    // becomes 0 over the transparent one. The colour 200 stays in both, so a fully transparent
    // pixel can still carry colour.
    EXPECT_EQ((*one)->rgba, row_rgba({{200, 0, 0, 255}, {200, 0, 0, 0}}));
    auto two = decode_layer_pixels(decoder, 2, false);
    ASSERT_TRUE(two && *two) << "a clipped layer leaves the base in place";
    // The caller skips the hidden base, so the slot names another layer.
    auto three = decode_layer_pixels(decoder, 4, false);
    ASSERT_TRUE(three);
    // Layer 4 clips to layer 3, but the slot still holds layer 0. The index stored in the slot
    // tells them apart, and the result is empty rather than clipped to the wrong base.
    EXPECT_FALSE(*three);
    // Directly above a group boundary: unclipped.
    auto four = decode_layer_pixels(decoder, 6, false);
    ASSERT_TRUE(four && *four);
    EXPECT_EQ((*four)->rgba, row_rgba({{200, 0, 0, 255}, {200, 0, 0, 255}}));
    // With no layer below at all: unclipped.
    LayerDecoder fresh{&p->doc, 1.0, std::nullopt};
    // Copies the document for its canvas size and then replaces the layers, leaving a clipped
    // layer at the very bottom.
    TestDoc lonely_test = test;
    lonely_test.layers = {clipped};
    auto lonely = parsed(lonely_test);
    LayerDecoder lonely_decoder{&lonely->doc, 1.0, std::nullopt};
    auto five = decode_layer_pixels(lonely_decoder, 0, false);
    ASSERT_TRUE(five && *five);
    // A base passed without keeping its pixels clips everything away.
    ASSERT_TRUE(decode_layer_pixels(fresh, 0, false));
    auto six = decode_layer_pixels(fresh, 1, false);
    ASSERT_TRUE(six);
    // Here a base exists but its pixels are not at hand, which differs from having no base: the
    // layer vanishes instead of being drawn unclipped. A caller must therefore look ahead and ask
    // to keep a base that a clipped layer follows.
    EXPECT_FALSE(*six);
}

TEST(LayerPixels, TransparentBaseStillBecomesTheClipBaseAndDamageFails) {
    TestDoc test;
    test.width = 2, test.height = 1;
    TestLayer clear = solid_layer(0, 0, 1, 2, {1, 1, 1, 0});
    TestLayer clipped = solid_layer(0, 0, 1, 2, {200, 0, 0, 255});
    clipped.clipping = 1;
    TestLayer broken = solid_layer(0, 0, 1, 2, {1, 1, 1, 255});
    // Replaces the first colour channel, which follows the transparency channel. Its compression
    // code is 9, none of the four that the decoder is tested with.
    broken.channels[1].data = {0, 9, 1, 2};
    test.layers = {clear, clipped, broken};
    auto p = parsed(test);
    LayerDecoder decoder{&p->doc, 1.0, std::nullopt};
    auto base = decode_layer_pixels(decoder, 0, true);
    ASSERT_TRUE(base);
    // A base with alpha 0 throughout gives no pixels to draw, yet it must still fill the slot, so
    // that the layers clipped to it are matched with it and not with an older base.
    EXPECT_FALSE(*base);
    ASSERT_TRUE(decoder.clip_base);
    EXPECT_EQ(decoder.clip_base->layer_index, 0u);
    auto failed = decode_layer_pixels(decoder, 2, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), damaged_layer("", 2));
    EXPECT_EQ(decoder.clip_base->layer_index, 0u) << "a failed call leaves the slot alone";
}

// Layers of every compression, size and offset, with partial alpha, blend
// modes, opacities and runs of clipped layers.
TestDoc varied_layers(int count) {
    TestDoc test;
    test.width = 64, test.height = 48;
    // The fixed start value makes every call with the same count build the same document, so a
    // test can build it again and damage one layer.
    std::uint32_t state = 12345;
    // Gives a number from 0 to n - 1, so n must not be 0. The shift drops the low bits, which
    // barely vary in this kind of generator. Every call advances the shared state, so adding or
    // removing one changes all that follows.
    auto next = [&](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    const Compression kinds[] = {Compression::raw, Compression::packbits, Compression::zlib,
                                 Compression::zlib_predicted};
    for (int i = 0; i < count; ++i) {
        // Sizes run up to 70 × 50 on a canvas of 64 × 48, and the offsets below start at -10, so
        // layers may overhang an edge, cover the canvas or miss it.
        const std::uint32_t w = 1 + next(70), h = 1 + next(50);
        Buffer rgba(std::size_t(w) * h * 4);
        for (std::size_t k = 0; k < rgba.size(); ++k)
            rgba[k] = std::uint8_t(k % 4 == 3 && next(4) == 0 ? 255 : next(256));
        TestLayer layer =
            image_layer(std::int32_t(next(60)) - 10, std::int32_t(next(80)) - 10, w, h, rgba, kinds[i % 4]);
        // Layers 3 and 4 of every five are clipped, a run of two above layer 2, so a base has to
        // last for more than one clipped layer.
        layer.clipping = i % 5 == 3 || i % 5 == 4;
        layer.blend = i % 3 == 1 ? "mul " : i % 7 == 2 ? "scrn" : "norm";
        // Odd layers are fully opaque; even ones get an opacity from 90 to 249.
        layer.opacity = std::uint8_t(i % 2 ? 255 : 90 + next(160));
        test.layers.push_back(layer);
    }
    return test;
}

TEST(LayerPixels, DrawLayersPaintsWhatDecodingOneByOneDoes) {
    auto p = parsed(varied_layers(60));
    const DrawPlan plan = draw_plan(p->doc);
    ASSERT_TRUE(plan.groups.empty());  // pass-through groups only, so one by one is the same picture
    const std::vector<FlatLayer>& entries = plan.entries;
    for (double scale : {1.0, 0.37}) {
        // Rounded up so that a partly covered last pixel is kept: at 0.37, 64 × 48 becomes 23.68 ×
        // 17.76 and so 24 × 18.
        const auto cw = std::uint64_t(std::ceil(64 * scale)), ch = std::uint64_t(std::ceil(48 * scale));
        RgbaImage expected = RgbaImage::transparent(cw, ch);
        // One decoder serves the whole loop, since a clipped layer needs the base left in it by an
        // earlier turn.
        LayerDecoder decoder{&p->doc, scale, std::nullopt};
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Looks one entry ahead, because the base has to be kept while it is being decoded.
            // The bounds test comes first so that the last entry does not read past the end.
            const bool keep = i + 1 < entries.size() && p->doc.layers[entries[i + 1].layer_index].clipped;
            auto pixels = decode_layer_pixels(decoder, entries[i].layer_index, keep);
            ASSERT_TRUE(pixels) << pixels.error();
            // A layer that shows nothing is passed over and not counted, and draw_layers must
            // arrive at the same count.
            if (!*pixels) continue;
            composite_layer(expected, **pixels, entries[i].opacity, entries[i].blend);
            ++drawn;
        }
        RgbaImage canvas = RgbaImage::transparent(cw, ch);
        auto result = draw_layers(p->doc, plan, scale, canvas);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, drawn);
        // Guards against the two pictures agreeing only because hardly anything was drawn.
        EXPECT_GT(drawn, 30u);
        EXPECT_EQ(canvas.rgba, expected.rgba) << "scale " << scale;
    }

    // A damaged layer fails the whole drawing, wherever it falls in the batches.
    for (std::size_t broken : {std::size_t(0), std::size_t(31), std::size_t(59)}) {
        TestDoc test = varied_layers(60);
        // The first, a middle and the last layer are damaged in turn, and the error must name that
        // very layer rather than the batch it was decoded in.
        test.layers[broken].channels[1].data = {0, 9, 1, 2};
        auto q = parsed(test);
        RgbaImage canvas = RgbaImage::transparent(64, 48);
        auto result = draw_layers(q->doc, draw_plan(q->doc), 1.0, canvas);
        ASSERT_FALSE(result) << "layer " << broken;
        EXPECT_EQ(result.error(), damaged_layer("", broken));
    }
}

// A layer's box says nothing of its pixels: without colour or transparency channels a
// layer holds none, and it is neither drawn nor walked row by row, however large.
TEST(LayerPixels, LayersWithoutPixelDataShowNothing) {
    const std::uint32_t side = 3000;
    auto box_only = [&](std::vector<TestChannel> channels) {
        TestLayer layer;
        layer.bottom = layer.right = std::int32_t(side);
        layer.channels = std::move(channels);
        return layer;
    };
    // Both the mask's samples and its default are 255, so the mask hides nothing, and only the
    // lack of pixel data can leave the layer undrawn.
    TestLayer mask_only = box_only({{-2, encode_channel(Buffer(4, 255), 2, 2, Compression::raw, false)}});
    mask_only.mask = TestMask{0, 0, 2, 2, 255, 0, 20};
    struct Case {
        const char* what;
        TestLayer layer;
        std::optional<int> alpha;  // of the top left canvas pixel, when drawn
    } cases[] = {
        {"no channels at all", box_only({}), std::nullopt},
        {"a user mask alone", mask_only, std::nullopt},
        {"transparency alone is black at that alpha",
         box_only(
             {{-1, encode_channel(Buffer(std::size_t(side) * side, 100), side, side, Compression::packbits, false)}}),
         100},
    };
    for (const Case& c : cases) {
        TestDoc test;
        test.width = test.height = side;
        test.layers = {c.layer};
        auto p = parsed(test);
        auto pixels = decode(p->doc, 0, 1.0 / 16);
        EXPECT_EQ(pixels.has_value(), c.alpha.has_value()) << c.what;
        auto image = render_psd(p->doc, 200);
        ASSERT_TRUE(image) << c.what;
        // When nothing is drawn the canvas stays transparent, hence 0. The layer with transparency
        // alone keeps its 100, and its red is 0 as the missing colours read as black.
        EXPECT_EQ(image->rgba[3], c.alpha.value_or(0)) << c.what;
        EXPECT_EQ(image->rgba[0], 0) << c.what;
    }

    // The whole file is under a hundred bytes; its one layer claims 30000 × 30000 pixels.
    TestDoc huge;
    huge.width = huge.height = 30000;
    huge.layers = {[] {
        TestLayer l;
        l.bottom = l.right = 30000;
        return l;
    }()};
    auto p = parsed(huge);
    EXPECT_LT(p->bytes.size(), 100u);
    auto image = render_psd(p->doc, 480);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, Buffer(image->rgba.size(), 0)) << "drawn as nothing, not black";
}

// A lone colour channel 0 is grey in an RGB document too (ImageMagick writes grey layers so).
TEST(LayerPixels, ALoneFirstColourChannelIsGreyInAnRgbDocument) {
    auto with_channels = [](std::initializer_list<std::int16_t> ids) {
        TestLayer l;
        l.bottom = 1, l.right = 2;
        // Indexed by id + 1, so only ids from -1 to 2 may be passed; id 1, for example, picks 60.
        const std::uint8_t value[] = {200, 90, 60, 30};  // by id + 1: alpha, then 0, 1, 2
        for (std::int16_t id : ids)
            l.channels.push_back({id, encode_channel(Buffer(2, value[id + 1]), 2, 1, Compression::raw, false)});
        return l;
    };
    // Grey applies only when channel 0 is the sole colour channel. Once another colour is present,
    // a missing one reads as 0, and missing transparency reads as 255.
    struct Case {
        const char* what;
        TestLayer layer;
        Rgba expected;
    } cases[] = {
        {"grey and alpha", with_channels({-1, 0}), {90, 90, 90, 200}},
        {"grey alone, opaque", with_channels({0}), {90, 90, 90, 255}},
        {"red and green without blue", with_channels({-1, 0, 1}), {90, 60, 0, 200}},
        {"all three", with_channels({-1, 0, 1, 2}), {90, 60, 30, 200}},
        {"green and blue without red", with_channels({-1, 1, 2}), {0, 60, 30, 200}},
    };
    for (const Case& c : cases) {
        TestDoc test;
        test.width = 2, test.height = 1;
        test.layers = {c.layer};
        auto p = parsed(test);
        auto pixels = decode(p->doc, 0);
        ASSERT_TRUE(pixels) << c.what;
        EXPECT_EQ(pixels->rgba, row_rgba({c.expected, c.expected})) << c.what;
    }
}

TEST(LayerPixels, BinIndexMap) {
    // Spreads 1000 source positions over 480 bins by i × 480 / 1000, rounded down: position 2
    // gives 0.96 and so bin 0, position 3 gives 1.44 and so bin 1, and position 999 gives 479.52,
    // the last bin.
    const auto map = bin_index_map(1000, 480, 0, 1000);
    EXPECT_EQ(map[0], 0u);
    EXPECT_EQ(map[1], 0u);
    EXPECT_EQ(map[2], 0u);
    EXPECT_EQ(map[3], 1u);
    EXPECT_EQ(map[999], 479u);
}

}  // namespace
}  // namespace kalemo::psd
