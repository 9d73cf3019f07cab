/*
 * Checks the reader, the channel decoder and the PackBits row decoder on documents and buffers
 * built in memory. The header tests cut a valid document or overwrite bytes at known offsets and
 * compare the exact message. The layer tests write chosen records and compare the parsed fields,
 * and the channel tests pass small buffers straight to read_channel and unpack_bits_row. Several
 * cut points come from a first parse of the undamaged document, so they follow whatever layout
 * write_psd produces.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>

#include "psd/channel.hpp"
#include "psd/messages.hpp"
#include "psd/reader.hpp"
#include "psd/render.hpp"
#include "psd/test_psd_writer.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;

// The document keeps a view of `bytes`. Where a temporary buffer is passed, that view dangles
// after the statement, so such tests may look at the parsed fields but not at pixels.
std::expected<PsdDoc, std::string> parse(const Buffer& bytes) { return parse_psd(Bytes(bytes)); }

TEST(PsdHeader, BadHeadersFailWithTheReadersMessages) {
    // Each call starts from a fresh TestDoc, so a change made for one case cannot leak into
    // another.
    auto with = [](auto change) {
        TestDoc doc;
        change(doc);
        return write_psd(doc);
    };
    Buffer not_psd = {'G', 'I', 'F', '8', '9', 'a'};
    Buffer short_psd = {'8', 'B'};
    Buffer header_only = with([](TestDoc&) {});
    // Twenty bytes pass the direct length checks, which end at 14, but not the full 26. The height
    // at 14 to 17 is whole and the width at 18 to 21 is cut, so the failure comes from the cursor.
    header_only.resize(20);
    // Four bytes are just enough to compare the signature, so the answer must be that this is no
    // PSD, although the header is incomplete as well.
    Buffer wrong_short = {'P', 'K', 3};
    wrong_short.push_back(4);
    const std::string header = damaged_at(PLACE_HEADER);
    struct Case {
        const char* what;
        Buffer bytes;
        std::string message;
    } cases[] = {
        {"three bytes", short_psd, header},
        {"another signature", not_psd, MSG_NOT_PSD},
        {"another signature, shorter than a header", wrong_short, MSG_NOT_PSD},
        {"version 3", with([](TestDoc& d) { d.version = 3; }), header},
        {"cut inside the header", header_only, header},
        {"16 bits", with([](TestDoc& d) { d.depth = 16; }), MSG_MODE},
        {"32 bits", with([](TestDoc& d) { d.depth = 32; }), MSG_MODE},
        {"CMYK", with([](TestDoc& d) { d.mode = 4; }), MSG_MODE},
        {"indexed", with([](TestDoc& d) { d.mode = 2; }), MSG_MODE},
        {"Lab", with([](TestDoc& d) { d.mode = 9; }), MSG_MODE},
        {"16-bit PSB", with([](TestDoc& d) { d.version = 2, d.depth = 16; }), MSG_MODE},
        {"zero width", with([](TestDoc& d) { d.width = 0; }), header},
        {"zero height", with([](TestDoc& d) { d.height = 0; }), header},
        {"wider than the format allows", with([](TestDoc& d) { d.version = 2, d.width = 300001; }), header},
        {"taller than the format allows", with([](TestDoc& d) { d.height = 0x21000000; }), header},
    };
    for (const Case& c : cases) {
        auto doc = parse(c.bytes);
        // Must be an ASSERT: calling error() on a result that holds a value is undefined
        // behaviour.
        ASSERT_FALSE(doc) << c.what;
        EXPECT_EQ(doc.error(), c.message) << c.what;
    }
    // The counterpart to the refused modes: shows that the check accepts 1 as well as 3.
    EXPECT_TRUE(parse(with([](TestDoc& d) { d.mode = 1, d.channels = 1; }))) << "greyscale passes";
}

// Tries nearly every cut of a small document and expects the message to change exactly at the
// section boundaries, then tries two lengths that claim more than the buffer holds.
TEST(PsdHeader, AbsurdSectionLengthsAndTruncationFailWithoutReadingPastTheEnd) {
    TestDoc doc;
    doc.layers.push_back(solid_layer(0, 0, 4, 4, {1, 2, 3, 255}));
    const Buffer good = write_psd(doc);
    ASSERT_TRUE(parse(good));
    // Every prefix that ends inside the header or the layer records (before the first
    // channel's data) is refused, naming the part it ends in. Longer prefixes are read;
    // none of them may read past its end, whichever way it goes.
    auto whole = parse(good);
    // Channel data starts where the last record ends, so the first channel's offset marks the end
    // of the records.
    const std::uint64_t records_end = whole->layers[0].channels[0].offset;
    // 44 is 26 + 4 + 4 + 4 + 4 + 2, the start of the first record. Without this the loop might
    // never cut inside a record.
    ASSERT_GT(records_end, 44u);
    // The header is 26 bytes, then the colour-data and resource lengths, the layer section's
    // two lengths and the layer count, then the one record.
    auto place_cut_at = [](std::size_t n) -> std::string {
        // A cut of n bytes keeps offsets 0 to n - 1. At n = 26 the header is complete and the
        // colour-data length is the first thing that fails, hence the strict comparisons.
        if (n < 26) return PLACE_HEADER;
        if (n < 30) return PLACE_COLOR_DATA;
        if (n < 34) return PLACE_RESOURCES;
        if (n < 44) return PLACE_LAYER_INFO;
        return fmt::format(fmt::runtime(PLACE_RECORD), 1);
    };
    std::size_t refused = 0;
    for (std::size_t n = 4; n + 4 < good.size(); ++n) {
        // A copy of its own instead of a view into `good`: a read past n then leaves the
        // allocation, where a memory checker can see it.
        Buffer cut(good.begin(), good.begin() + n);
        auto parsed = parse(cut);
        if (n < records_end) {
            ASSERT_FALSE(parsed) << n;
            EXPECT_EQ(parsed.error(), damaged_at(place_cut_at(n))) << n;
            ++refused;
        } else if (!parsed) {
            // An empty name and index 0 stand for the only layer, which has no name.
            EXPECT_EQ(parsed.error(), damaged_layer("", 0)) << n;
        } else {
            for (const auto& channel : parsed->layers[0].channels) EXPECT_LE(channel.offset + channel.length, n) << n;
        }
    }
    // The loop starts at 4, so each n from 4 to records_end - 1 must have been refused. The count
    // guards against a loop that ends too soon.
    EXPECT_EQ(refused, records_end - 4);
    // A colour-data length of 4 GiB.
    Buffer huge = good;
    // Offsets 26 to 29 hold the colour-data length, directly behind the header.
    huge[26] = huge[27] = huge[28] = huge[29] = 0xFF;
    EXPECT_EQ(parse(huge).error(), damaged_at(PLACE_COLOR_DATA));
    // A channel that claims more data than the file holds.
    TestDoc long_channel = doc;
    long_channel.layers[0].channels[0].data.resize(2);
    Buffer bytes = write_psd(long_channel);
    // The bytes come off the channel data, while the records in front still state the full
    // lengths.
    bytes.resize(bytes.size() - 8);
    EXPECT_EQ(parse(bytes).error(), damaged_layer("", 0));
}

// A damaged document says where: the section, the layer record by its number, or the layer
// by its name (its number when it has none), also when only drawing it finds the damage.
TEST(PsdHeader, DamageNamesTheSectionOrTheLayer) {
    TestLayer logo = solid_layer(0, 0, 4, 4, {1, 2, 3, 255});
    logo.blocks.push_back(luni_block(u"Ảnh cưới"));
    TestDoc doc;
    // The unnamed layer comes first and the named one second, so the messages show both forms: by
    // number and by name.
    doc.layers = {solid_layer(0, 0, 4, 4, {1, 2, 3, 255}), logo};
    const Buffer good = write_psd(doc);
    auto whole = parse(good);
    ASSERT_TRUE(whole) << whole.error();
    const std::uint64_t records_end = whole->layers[0].channels[0].offset;
    // The last of the second layer's four channels. A cut one byte into it leaves everything
    // before it whole, so no other layer can be blamed.
    const std::uint64_t logo_data = whole->layers[1].channels[3].offset;
    auto changed = [&](auto change) {
        Buffer b = good;
        change(b);
        return b;
    };
    // The reader places channels without looking at their compression code, so this document
    // parses and the unknown code 7 is found when it is drawn.
    auto bad_code_in = [&](std::size_t layer) {
        TestDoc d = doc;
        d.layers[layer].channels[2].data = {0, 7};
        return write_psd(d);
    };
    // Offsets 27 and 31 are the second bytes of the colour-data and resource lengths: 0x7F there
    // makes a length of at least 0x7F0000, over 8 million bytes. A cut at 41 falls one byte short
    // of the layer information length, which ends at 42.
    struct Case {
        const char* what;
        Buffer bytes;
        std::string message;
    } cases[] = {
        {"cut in the header", changed([](Buffer& b) { b.resize(20); }), damaged_at(PLACE_HEADER)},
        {"colour data past the end", changed([](Buffer& b) { b[27] = 0x7F; }), damaged_at(PLACE_COLOR_DATA)},
        {"resources past the end", changed([](Buffer& b) { b[31] = 0x7F; }), damaged_at(PLACE_RESOURCES)},
        {"cut before the layer count", changed([](Buffer& b) { b.resize(41); }), damaged_at(PLACE_LAYER_INFO)},
        {"cut in the second record", changed([&](Buffer& b) { b.resize(records_end - 10); }),
         damaged_at(fmt::format(fmt::runtime(PLACE_RECORD), 2))},
        {"cut in a named layer's pixels", changed([&](Buffer& b) { b.resize(logo_data + 1); }),
         damaged_at("lớp “Ảnh cưới”")},
        {"an unknown compression in an unnamed layer", bad_code_in(0), damaged_at("lớp không tên số 1")},
        {"an unknown compression in a named layer", bad_code_in(1), damaged_at("lớp “Ảnh cưới”")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = parse(c.bytes);
        std::string error;
        if (!parsed) {
            error = parsed.error();
        } else {
            // When parsing succeeds the damage must surface here, and the same table of messages
            // applies to both stages.
            auto drawn = render_psd(*parsed, 480);
            ASSERT_FALSE(drawn) << c.what;
            error = drawn.error();
        }
        EXPECT_EQ(error, c.message) << c.what;
    }
}

// A group's records are its divider below the members and its own record above them, as
// editors write them: damage in the divider is told by the group's name, which the user knows.
TEST(PsdHeader, DamageInAGroupsDividerNamesTheGroup) {
    for (const char* name : {"Nhom anh", ""}) {
        SCOPED_TRACE(name);
        TestLayer end = divider();
        // Large enough that the cut 100 bytes into this channel still falls inside the divider's
        // own data and not in a later layer's.
        end.channels = {{0, Buffer(4096, 0)}};
        TestLayer group = group_record(name);
        TestDoc doc;
        // Bottom first: a layer outside the group, the divider at index 1, a member, and the
        // group's record at index 3.
        doc.layers = {solid_layer(0, 0, 4, 4, {1, 2, 3, 255}), end, solid_layer(0, 0, 4, 4, {4, 5, 6, 255}), group};
        Buffer bytes = write_psd(doc);
        auto whole = parse(bytes);
        ASSERT_TRUE(whole) << whole.error();
        bytes.resize(whole->layers[1].channels[0].offset + 100);  // cut inside the divider's data
        auto parsed = parse(bytes);
        ASSERT_FALSE(parsed);
        // The divider is the second record, but an unnamed group is reported as number 4, its own
        // record, because the search moves from index 1 past the member to index 3.
        EXPECT_EQ(parsed.error(), *name ? damaged_at("lớp “Nhom anh”") : damaged_at("lớp không tên số 4"));
    }
}

// The two ways to have no layers: an empty layer section, and a section whose layer information is
// empty. Each takes its own early return, and both must still locate the merged image.
TEST(PsdHeader, DocumentsWithoutLayerInformation) {
    TestDoc no_section;
    no_section.layer_section = false;
    auto a = parse(write_psd(no_section));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->layers.empty());
    EXPECT_FALSE(a->merged_alpha);
    // The header, then the colour-data, resource and section lengths, the last of them zero: 38.
    EXPECT_EQ(a->merged_data_offset, 26u + 4 + 4 + 4);

    TestDoc no_layers;  // a section holding a zero layer-information length
    auto b = parse(write_psd(no_layers));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->layers.empty());
    // Nothing is written behind the section here, so its end is the end of the buffer.
    EXPECT_EQ(b->merged_data_offset, write_psd(no_layers).size());
}

TEST(PsdLayers, RecordFieldsAreReadInPsdAndPsb) {
    for (std::uint16_t version : {1, 2}) {
        TestDoc doc;
        doc.version = version;
        doc.width = 20, doc.height = 10;
        // A negative count marks merged alpha; its absolute value must still give three layers.
        doc.negative_count = true;
        TestLayer a = solid_layer(1, 2, 5, 9, {10, 20, 30, 255}, Compression::packbits, version == 2);
        a.blend = "mul ";
        a.opacity = 128;
        a.clipping = 1;
        a.flags = 2;
        a.name = "Caf\xE9";  // Latin-1
        a.blocks.push_back(byte_block("iOpa", 77));
        a.blocks.push_back({"8BIM", "Lr16", Buffer(5, 0xAB), std::nullopt});  // 8-byte length in a PSB
        // Placed behind Lr16 on purpose of order: if that length were read with the wrong width,
        // the list would end there and section_type would stay 0.
        a.blocks.push_back(u32_block("lsct", 1));
        TestLayer b = solid_layer(-3, -4, 2, 2, {0, 0, 0, 0});
        // The length is passed because the literal contains NULs. With those removed, the inner
        // space stays and the outer spaces and tabs go.
        b.name = std::string("  \tb\0 c \t\0", 10);
        doc.layers = {a, b, solid_layer(0, 0, 1, 1, {1, 1, 1, 1})};
        const Buffer bytes = write_psd(doc);
        auto parsed = parse(bytes);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->is_psb, version == 2);
        EXPECT_EQ(parsed->width, 20u);
        EXPECT_EQ(parsed->height, 10u);
        EXPECT_TRUE(parsed->merged_alpha);
        ASSERT_EQ(parsed->layers.size(), 3u);
        const PsdLayer& l = parsed->layers[0];
        EXPECT_EQ(l.top, 1);
        EXPECT_EQ(l.left, 2);
        EXPECT_EQ(l.bottom, 5);
        EXPECT_EQ(l.right, 9);
        EXPECT_EQ(std::string(l.blend_key.data(), 4), "mul ");
        EXPECT_EQ(l.opacity, 128);
        EXPECT_TRUE(l.clipped);
        EXPECT_TRUE(l.hidden);
        EXPECT_EQ(l.name, "Café");
        EXPECT_EQ(l.fill_opacity, 77);
        EXPECT_EQ(l.section_type, 1u);
        EXPECT_FALSE(l.mask);
        ASSERT_EQ(l.channels.size(), 4u);
        EXPECT_EQ(parsed->layers[1].top, -3);
        EXPECT_EQ(parsed->layers[1].left, -4);
        EXPECT_EQ(parsed->layers[1].name, "b c");

        // Channel data lies back to back after the records; each channel decodes.
        std::uint64_t expected_offset = l.channels[0].offset;
        for (const PsdLayer& layer : parsed->layers)
            for (const PsdChannel& c : layer.channels) {
                EXPECT_EQ(c.offset, expected_offset);
                expected_offset += c.length;
            }
        // The layer is 9 - 2 = 7 wide and 5 - 1 = 4 high, so the plane is 28 bytes of 10. The PSB
        // flag matters because PackBits row lengths are 4 bytes there and 2 in a PSD.
        auto red = read_channel(Bytes(bytes).subspan(l.channels[1].offset, l.channels[1].length), 7, 4, version == 2);
        ASSERT_TRUE(red);
        EXPECT_EQ(*red, Buffer(28, 10));
    }
}

TEST(PsdLayers, MasksNamesAndBlocksFollowTheirLengths) {
    TestDoc doc;
    auto layer_with = [](auto change) {
        TestLayer l = solid_layer(0, 0, 2, 2, {0, 0, 0, 255});
        change(l);
        return l;
    };
    // The last number of each mask is its block length: 17 is one byte too short to be read, 18 is
    // just enough, and 36 leaves 18 bytes to skip.
    doc.layers = {
        layer_with([](TestLayer& l) { l.mask = TestMask{0, 0, 1, 1, 0, 0, 17}; }),
        layer_with([](TestLayer& l) { l.mask = TestMask{1, 2, 3, 4, 200, 2, 18}; }),
        layer_with([](TestLayer& l) { l.mask = TestMask{5, 6, 7, 8, 9, 0, 36}; }),
        layer_with([](TestLayer& l) {
            l.name = "abc";
            // The stated count of 5 wins over the longer text, giving the first five characters.
            l.blocks.push_back(luni_block(u"Ảnh cưới", 5));
        }),
        layer_with([](TestLayer& l) {
            // Four letters need three pad bytes where "abc" needs none. With wrong padding the
            // luni block would be missed and the name would stay "abcd".
            l.name = "abcd";
            l.blocks.push_back(luni_block(u"0123456789", 10));
            // Four bytes of count and seven of text: ten units are claimed, three are whole, and
            // the name becomes "012".
            l.blocks.back().data.resize(4 + 7);
        }),
        layer_with([](TestLayer& l) {
            l.name = "pascal";
            // A name of NULs alone counts as no name, so the Pascal name remains.
            l.blocks.push_back(luni_block(std::u16string(3, u'\0')));
        }),
        layer_with([](TestLayer& l) {
            l.blocks.push_back(u32_block("lsct", 1));
            // Overrides the lsct block before it, so the expected type is 3 and not 1.
            l.blocks.push_back({"8BIM", "lsdk", Buffer{0, 0, 0, 3}, std::nullopt});
            l.blocks.push_back({"8BIM", "iOpa", Buffer{9}, 4000});  // cut at the end of the extra data
        }),
        layer_with([](TestLayer& l) {
            l.blocks.push_back({"XXXX", "iOpa", Buffer{5, 0, 0, 0}, std::nullopt});  // ends the list
            // Not reached, so the fill opacity keeps its default of 255.
            l.blocks.push_back(byte_block("iOpa", 6));
        }),
    };
    auto parsed = parse(write_psd(doc));
    ASSERT_TRUE(parsed) << parsed.error();
    const auto& ls = parsed->layers;
    ASSERT_EQ(ls.size(), 8u);
    EXPECT_FALSE(ls[0].mask);
    ASSERT_TRUE(ls[1].mask);
    EXPECT_EQ(ls[1].mask->top, 1);
    EXPECT_EQ(ls[1].mask->right, 4);
    EXPECT_EQ(ls[1].mask->default_color, 200);
    EXPECT_TRUE(ls[1].mask->disabled);
    ASSERT_TRUE(ls[2].mask);
    EXPECT_EQ(ls[2].mask->left, 6);
    EXPECT_FALSE(ls[2].mask->disabled);
    EXPECT_EQ(ls[3].name, "Ảnh c");
    EXPECT_EQ(ls[4].name, "012");
    EXPECT_EQ(ls[5].name, "pascal");
    EXPECT_EQ(ls[6].section_type, 3u);
    EXPECT_EQ(ls[6].fill_opacity, 9);
    EXPECT_EQ(ls[7].fill_opacity, 255);
    // The records still end where their extra data says: every layer's channels decode.
    for (const PsdLayer& l : ls) EXPECT_EQ(l.channels.size(), 4u);
}

TEST(PsdLayers, LayerCountOfMinus32768MeansThatManyRecords) {
    Buffer bytes = write_psd(TestDoc{.layers = {solid_layer(0, 0, 1, 1, {0, 0, 0, 0})}});
    // The count sits right after the two section lengths: offset 26 + 8 + 8.
    bytes[42] = 0x80, bytes[43] = 0x00;
    // Only one record was written, so the second is read out of channel data. Which record fails
    // depends on those bytes, so the check below leaves the number open.
    auto parsed = parse(bytes);
    ASSERT_FALSE(parsed);
    // 32768 records do not fit.
    EXPECT_TRUE(parsed.error().starts_with(std::string(MSG_CORRUPT) + " (bản ghi lớp số ")) << parsed.error();
}

TEST(PsdChannels, EachCompressionDecodesToThePlane) {
    // Width and height differ, so swapping them would show.
    Buffer plane(7 * 5);
    // 37 and 251 share no factor, so the 35 values are distinct and a misplaced byte cannot go
    // unnoticed.
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = std::uint8_t(i * 37 % 251);
    plane[3] = plane[4] = plane[5] = 9;  // a run for PackBits
    for (bool psb : {false, true})
        for (Compression c :
             {Compression::raw, Compression::packbits, Compression::zlib, Compression::zlib_predicted}) {
            const Buffer data = encode_channel(plane, 7, 5, c, psb);
            auto decoded = read_channel(Bytes(data), 7, 5, psb);
            ASSERT_TRUE(decoded) << int(c);
            EXPECT_EQ(*decoded, plane) << int(c) << " psb " << psb;
        }
}

TEST(PsdChannels, ShortAndDamagedChannelData) {
    auto read = [](Buffer data, std::uint64_t w, std::uint64_t h) { return read_channel(Bytes(data), w, h, false); };
    // Raw with 10 bytes for 4 × 4: zero-filled.
    Buffer raw = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Buffer expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0};
    // Two bytes of code and ten of pixels: the six pixels that are not there become zero instead
    // of an error.
    EXPECT_EQ(*read(raw, 4, 4), expected);
    EXPECT_EQ(*read({7}, 2, 2), Buffer(4, 0)) << "shorter than the code";
    // Codes 0 to 3 are the four compressions, so 4 is the first unknown one.
    EXPECT_EQ(read({0, 4, 1, 2}, 2, 2).error(), MSG_CORRUPT) << "code 4";
    // Two rows need a table of 2 × 2 bytes; three follow the code.
    EXPECT_EQ(read({0, 1, 0, 3, 0}, 3, 2).error(), MSG_CORRUPT) << "row table one byte short";
    // A row count larger than the data takes what is left.
    EXPECT_EQ(*read({0, 1, 0, 9, 1, 5, 6}, 3, 1), (Buffer{5, 6, 0}));
    EXPECT_EQ(read({0, 2, 1, 2, 3, 4}, 2, 2).error(), MSG_CORRUPT) << "not a zlib stream";
    Buffer cut = encode_channel(Buffer(64, 5), 8, 8, Compression::zlib, false);
    // A zlib stream ends in a 4-byte checksum, so removing six bytes also takes the end of the
    // compressed data.
    cut.resize(cut.size() - 6);
    EXPECT_EQ(read(cut, 8, 8).error(), MSG_CORRUPT) << "stream ends early";
    // Prediction: 10, 1, 1, 255 gives 10, 11, 12, 11.
    Buffer predicted = {0, 3};
    // The differences add up modulo 256: 12 + 255 = 267, which is 11 in a byte.
    for (std::uint8_t b : zlib_compress({10, 1, 1, 255})) predicted.push_back(b);
    EXPECT_EQ(*read(predicted, 4, 1), (Buffer{10, 11, 12, 11}));
}

TEST(PsdChannels, ZlibBombIsInflatedOnlyToThePlane) {
    // 16 MiB of zeros squeezed into a few kilobytes, read as a 16 × 16 plane.
    Buffer data = {0, 2};
    // Inflated fully this would be 16,777,216 bytes, 65,536 times the 256 asked for. Unlike a
    // stream that ends early, surplus data is no error.
    for (std::uint8_t b : zlib_compress(Buffer(16u << 20, 0))) data.push_back(b);
    auto plane = read_channel(Bytes(data), 16, 16, false);
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->size(), 256u);
}

TEST(PsdChannels, PackBitsRows) {
    // A control byte up to 127 copies that many bytes plus one; one above 128 repeats the next
    // byte 257 minus its value times; 128 does nothing. So 0xFE repeats 3 times, and 0xF0 would
    // repeat 17 times but is cut to the row's 3. Rows whose input runs out are filled with zeros.
    struct Case {
        Buffer packed;
        Buffer expected;
    } cases[] = {
        {{2, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {{0xFE, 'x'}, {'x', 'x', 'x'}},
        {{128, 2, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {{5, 'a', 'b'}, {'a', 'b', 0}},
        {{0xF0, 'z'}, {'z', 'z', 'z'}},
        {{0xFE}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Buffer out;
        unpack_bits_row(Bytes(c.packed), out, 3);
        EXPECT_EQ(out, c.expected);
    }
    Buffer prefix = {1, 2};
    // 0xFD asks for four copies of 7, but two bytes are there already and the target is 4, so two
    // are added. A length counted from the prefix would give six bytes.
    unpack_bits_row(Bytes(Buffer{0xFD, 7}), prefix, 4);
    EXPECT_EQ(prefix, (Buffer{1, 2, 7, 7})) << "the target is an absolute length";
}

}  // namespace
}  // namespace kalemo::psd
