/*
 * Runs extraction on documents built in memory and written to a test directory, then checks the
 * returned record, the PNG files and layers.json against values worked by hand or against a plain
 * layer-by-layer decode. Other tests cut a file short while it is open, or parse the same bytes
 * from a file and from memory and expect equal results. The cache key and the command wrapper are
 * checked on their own. Within the cache test the steps build on each other, each starting from
 * the folder the last one left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/files.hpp"
#include "lib/record_codec.hpp"
#include "lib/encoding.hpp"
#include "psd/cache_key.hpp"
#include "psd/commands.hpp"
#include "psd/extract.hpp"
#include "psd/doc_file.hpp"
#include "psd/render.hpp"
#include "psd/reader.hpp"
#include "psd/messages.hpp"
#include "psd/layer_tree.hpp"
#include "psd/pixels.hpp"
#include "psd/test_dir.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Records run from the bottom of the stack upwards, so the divider comes before the group's
// content and the group's own record after it. Only b is in the group. The draw list is a, clear,
// b, unnamed, at positions 0 to 3, and those positions number the PNG files.
TestDoc four_layers() {
    TestDoc doc;
    doc.width = 10, doc.height = 5;
    TestLayer a = solid_layer(0, 0, 5, 5, {255, 0, 0, 255});
    a.name = "Nen";  // the Pascal name; the Unicode one replaces it
    a.blocks.push_back(luni_block(u"Nền"));
    a.blend = "mul ";
    TestLayer clear = solid_layer(0, 0, 1, 1, {0, 0, 0, 0});
    clear.name = "clear";
    TestLayer b = solid_layer(1, 5, 3, 10, {0, 255, 0, 255});
    b.name = "b";
    // The group has the same 128, and the two multiply: (128 / 255)² = 0.25197, which is rounded
    // to three decimals as 0.252.
    b.opacity = 128;
    b.blend = "diff";
    b.blocks.push_back(type_block(u"Chữ", ""));
    TestLayer unnamed = solid_layer(0, 0, 5, 10, {0, 0, 255, 255});
    TestLayer group = group_record("Nhom", 1, 128);
    group.blocks.push_back(luni_block(u"Nhóm"));
    doc.layers = {a, clear, divider(), b, group, unnamed};
    return doc;
}

// An editor saving in place or a sync client may cut the file short while it is read:
// what is read after the cut comes out short, which the decoder refuses or reads as
// zeros, where a mapping of the file would fault.
TEST(Extract, ADocumentCutShortWhileOpenFailsOrDrawsButNeverFaults) {
    const fs::path dir = fresh_test_dir();
    const fs::path psd = dir / "doc.psd";
    TestDoc doc;
    doc.width = doc.height = 200;
    doc.layers = {solid_layer(0, 0, 200, 200, {10, 20, 30, 255})};
    const Buffer written = write_psd(doc);
    ASSERT_GT(written.size(), 64u * 1024);
    write_file(psd, written);
    auto file = DocFile::open(psd);
    ASSERT_TRUE(file) << file.error();
    auto parsed = parse_psd_file(std::move(*file));
    ASSERT_TRUE(parsed) << parsed.error();
    // The cut below must fall in data that is not held in memory, otherwise drawing would never
    // notice it.
    ASSERT_LT(parsed->bytes.size(), written.size()) << "the channel data is read as it is decoded";
    // Leaves 10 bytes after the held head. The open DocFile still reports its old size, so the
    // ranges keep their full length and it is the reads inside them that come out short.
    fs::resize_file(psd, parsed->bytes.size() + 10);
    RgbaImage canvas = RgbaImage::transparent(200, 200);
    // Both outcomes are accepted: an error with a message, or a drawing whose missing colour is
    // zero.
    auto drawn = draw_layers(*parsed, draw_plan(*parsed), 1.0, canvas);
    if (drawn) {
        // The colour after the cut was never read: it is zeros, not what the file held.
        for (std::size_t i = 0; i < canvas.rgba.size(); i += 4)
            ASSERT_EQ(canvas.rgba[i] | canvas.rgba[i + 1] | canvas.rgba[i + 2], 0) << "cut pixel " << i / 4;
    } else {
        EXPECT_FALSE(drawn.error().empty());
    }
    // Opened after the cut, it is a short document that the reader refuses with a message.
    auto cut = extract_psd_layers(psd.string(), (dir / "out").string());
    ASSERT_FALSE(cut);
    EXPECT_FALSE(cut.error().empty());
}

TEST(Extract, WritesOnePngPerLayerWithPixelsAndTheDescription) {
    const fs::path dir = fresh_test_dir();
    const fs::path psd = dir / "Ảnh cưới 2024.final.psd";
    write_file(psd, write_psd(four_layers()));
    auto out = extract_psd_layers(psd.string(), (dir / "out").string());
    ASSERT_TRUE(out) << out.error();
    const fs::path folder = dir / "out" / psd_cache_key(psd.string());
    // Only the last extension is dropped; the spaces and the inner dot turn into '_', while the
    // accented letters stay.
    EXPECT_TRUE(psd_cache_key(psd.string()).starts_with("Ảnh_cưới_2024_final-"));
    EXPECT_EQ(out->w, 10u);
    EXPECT_EQ(out->h, 5u);
    // Four layers are drawn but `clear` has no visible pixel, so it gets neither an entry nor a
    // file.
    ASSERT_EQ(out->layers.size(), 3u);
    const OutLayer& a = out->layers[0];
    EXPECT_EQ(a.name, "Nền");
    EXPECT_EQ(a.blend, "multiply");
    EXPECT_EQ(a.png, (folder / "000.png").string());
    // Positions and sizes are fractions of the document: 5 of 10 pixels wide is 0.5. ratioWH is
    // taken from the pixels instead, 5 / 5.
    EXPECT_DOUBLE_EQ(a.w, 0.5);
    EXPECT_DOUBLE_EQ(a.ratioWH, 1.0);
    const OutLayer& b = out->layers[1];
    EXPECT_EQ(b.png, (folder / "002.png").string()) << "the transparent layer leaves a gap";
    EXPECT_EQ(b.groups, std::vector<std::string>{"Nhóm"});
    EXPECT_DOUBLE_EQ(b.opacity, 0.252);
    EXPECT_EQ(b.blend, "difference");
    EXPECT_TRUE(b.isText);
    // b spans columns 5 to 10 and rows 1 to 3 of a 10 × 5 document, so x = 5 / 10, y = 1 / 5 and h
    // = 2 / 5.
    EXPECT_DOUBLE_EQ(b.x, 0.5);
    EXPECT_DOUBLE_EQ(b.y, 0.2);
    EXPECT_DOUBLE_EQ(b.h, 0.4);
    // The fallback name counts draw-list positions from 1, so position 3 gives "Layer 4" even
    // though this is the third entry written.
    EXPECT_EQ(out->layers[2].name, "Layer 4");
    EXPECT_FALSE(out->layers[2].isText);
    for (const char* name : {"000.png", "002.png", "003.png", "layers.json"})
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "001.png"));

    auto json = read_file_text(folder / "layers.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, to_json(*out));
    // Pins the order of the keys and the way whole numbers are written (0.0, not 0), neither of
    // which comparing to_json with itself would catch.
    EXPECT_TRUE(
        json->starts_with(R"({"w":10,"h":5,"layers":[{"name":"Nền","groups":[],"x":0.0,"y":0.0,"w":0.5,"h":1.0,)"
                          R"("ratioWH":1.0,"opacity":1.0,"blend":"multiply","png":)"))
        << *json;
}

TEST(Extract, ReusesTheCacheAndRepairsIt) {
    const fs::path dir = fresh_test_dir();
    const fs::path psd = dir / "doc.psd";
    write_file(psd, write_psd(four_layers()));
    const std::string out_dir = (dir / "out").string();
    auto first = extract_psd_layers(psd.string(), out_dir);
    ASSERT_TRUE(first);
    const fs::path folder = fs::path(out_dir) / psd_cache_key(psd.string());
    // An hour-old time serves as a marker: a rewritten PNG would carry the current time, so the
    // test can tell reuse from a new extraction without waiting.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder / "000.png", old_time);
    auto second = extract_psd_layers(psd.string(), out_dir);
    ASSERT_TRUE(second);
    EXPECT_EQ(to_json(*second), to_json(*first));
    EXPECT_EQ(fs::last_write_time(folder / "000.png"), old_time) << "nothing is decoded again";

    // The cached description counts only while every PNG it names exists, so one missing file
    // makes the whole document decode again, 000.png included.
    fs::remove(folder / "002.png");
    ASSERT_TRUE(extract_psd_layers(psd.string(), out_dir));
    EXPECT_TRUE(fs::exists(folder / "002.png"));
    EXPECT_NE(fs::last_write_time(folder / "000.png"), old_time) << "a missing PNG extracts everything again";

    // Descriptions written by hand: reused unless a layer lacks a required key.
    const std::string png = (folder / "000.png").string();
    // Each description says w is 1 while the document is 10 wide, so the width that comes back
    // shows whether the handwritten text was used or replaced. The PNG named by the "no blend"
    // case exists, which leaves its text as the only thing that can decide.
    struct Case {
        const char* what;
        std::string json;
        bool reused;
    } cases[] = {
        {"empty layers", R"({"w":1,"h":2,"layers":[]})", true},
        {"extra key", R"({"h":2,"w":1,"x":true,"layers":[]})", true},
        {"no blend",
         R"({"w":1,"h":2,"layers":[{"name":"n","groups":[],"x":0,"y":0,"w":1,"h":1,"ratioWH":1,"opacity":1,"png":")" +
             png + R"(","isText":false}]})",
         true},
        {"no png",
         R"({"w":1,"h":2,"layers":[{"name":"n","groups":[],"x":0,"y":0,"w":1,"h":1,"ratioWH":1,"opacity":1,"blend":null,"isText":false}]})",
         false},
        {"repeated key", R"({"w":1,"w":1,"h":2,"layers":[]})", false},
    };
    for (const Case& c : cases) {
        // Written anew for every case, because a refused description has been replaced by a real
        // one by the time the next case starts.
        ASSERT_TRUE(atomic_write(folder / "layers.json", c.json));
        auto got = extract_psd_layers(psd.string(), out_dir);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(got->w == 1, c.reused) << c.what;
    }

    // A saved-again document gets a new folder; the old one stays.
    fs::last_write_time(psd, old_time);
    // The document's time went back an hour, not forward: any change of the time gives another
    // key, and so another folder.
    ASSERT_TRUE(extract_psd_layers(psd.string(), out_dir));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(fs::path(out_dir) / psd_cache_key(psd.string()) / "layers.json"));
    EXPECT_NE(psd_cache_key(psd.string()), folder.filename().string());
}

TEST(Extract, Refusals) {
    const fs::path dir = fresh_test_dir();
    const std::string out_dir = (dir / "out").string();
    auto missing = extract_psd_layers((dir / "missing.psd").string(), out_dir);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Không đọc được PSD: No such file or directory (os error 2)");
    // The document is opened and parsed before any folder is created, so a path that cannot be
    // opened leaves nothing behind.
    EXPECT_FALSE(fs::exists(out_dir));

    TestDoc cmyk;
    cmyk.mode = 4;
    write_file(dir / "cmyk.psd", write_psd(cmyk));
    EXPECT_EQ(extract_psd_layers((dir / "cmyk.psd").string(), out_dir).error(), MSG_MODE);

    TestDoc hidden;
    hidden.layers.push_back(solid_layer(0, 0, 2, 2, {1, 1, 1, 255}));
    // Bit 1 of a record's flags hides the layer, so the draw list comes out empty and the run ends
    // with the message about no visible pixels.
    hidden.layers[0].flags = 2;
    write_file(dir / "hidden.psd", write_psd(hidden));
    EXPECT_EQ(extract_psd_layers((dir / "hidden.psd").string(), out_dir).error(),
              "PSD không có layer nào đang hiện có điểm ảnh");
    // The folder is created before the layers are decoded and is not removed when the run fails.
    EXPECT_TRUE(fs::is_directory(fs::path(out_dir) / psd_cache_key((dir / "hidden.psd").string())));

    TestDoc broken;
    broken.layers.push_back(solid_layer(0, 0, 2, 2, {1, 1, 1, 255}));
    // A channel's data starts with a 2-byte compression code. 7 is not among the format's codes 0
    // to 3, so the document parses and the failure comes from decoding the layer.
    broken.layers[0].channels[0].data = {0, 7};
    write_file(dir / "broken.psd", write_psd(broken));
    EXPECT_EQ(extract_psd_layers((dir / "broken.psd").string(), out_dir).error(), damaged_layer("", 0));

    // A plain file stands where the output directory should go. hidden.psd is used because it
    // parses, which lets the run get as far as creating the folder.
    write_file(dir / "blocker", {1});
    EXPECT_TRUE(extract_psd_layers((dir / "hidden.psd").string(), (dir / "blocker").string())
                    .error()
                    .starts_with("Không tạo được thư mục tách layer: "));
}

TEST(Extract, LargeDocumentsAreDecodedAtTheWorkingScale) {
    const fs::path dir = fresh_test_dir();
    TestDoc doc;
    // Version 2 is the large document format, with 8-byte section and channel lengths and 4-byte
    // row counts.
    doc.version = 2;
    doc.width = 12000, doc.height = 8000;
    TestLayer left_half;  // an opaque transparency channel alone: opaque black
    left_half.bottom = 8000, left_half.right = 6000;
    Buffer alpha = {0, 1};  // PackBits: a row table of 4-byte counts in a PSB, then the rows
    const Buffer row = packbits_row(Buffer(6000, 255).data(), 6000);
    // The upper two bytes of each count are fixed at 0, which holds as long as a packed row stays
    // below 65,536 bytes. All rows are alike, so one count and one packed row serve for all 8000.
    for (int r = 0; r < 8000; ++r)
        alpha.insert(alpha.end(), {0, 0, std::uint8_t(row.size() >> 8), std::uint8_t(row.size())});
    for (int r = 0; r < 8000; ++r) alpha.insert(alpha.end(), row.begin(), row.end());
    left_half.channels = {{-1, alpha}};
    doc.layers = {left_half};
    write_file(dir / "big.psb", write_psd(doc));
    auto out = extract_psd_layers((dir / "big.psb").string(), (dir / "out").string());
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->layers.size(), 1u);
    // The scale is 6000 / 12000 = 0.5, yet the record keeps the document's own size. The layer
    // decodes to 3000 × 4000 pixels on a 6000 × 4000 working canvas, hence the fractions 0.5 and
    // 1.0 below.
    EXPECT_EQ(out->w, 12000u);
    EXPECT_DOUBLE_EQ(out->layers[0].x, 0.0);
    EXPECT_DOUBLE_EQ(out->layers[0].w, 0.5);
    EXPECT_DOUBLE_EQ(out->layers[0].h, 1.0);
}

// Many layers of varied content, large enough that they are decoded and encoded a few at a
// time, with clipped layers that fall on both sides of those boundaries.
TestDoc many_layers() {
    TestDoc doc;
    // A decoding batch is limited to about one canvas, here 300 × 200 × 4 = 240,000 bytes, so the
    // 40 layers are spread over several batches.
    doc.width = 300, doc.height = 200;
    for (int i = 0; i < 40; ++i) {
        // Widths run from 60 to 279 and heights from 40 to 189. Neither repeats within the 40
        // layers (37 shares no factor with 220, nor 53 with 150), so a PNG saved under another
        // layer's number shows up by its size.
        const std::uint32_t w = 60 + std::uint32_t(i * 37 % 220), h = 40 + std::uint32_t(i * 53 % 150);
        Buffer rgba(std::size_t(w) * h * 4);
        // The alpha bytes follow the same pattern as the colours, so partly transparent pixels
        // occur throughout, and the row term shifts each row against the one above.
        for (std::size_t p = 0; p < rgba.size(); ++p) rgba[p] = std::uint8_t((p * (i + 3) + p / (4 * w) * 7) % 251);
        // The first layers start at negative positions, so their boxes have to be cut at the
        // canvas edge.
        TestLayer layer = image_layer(i * 7 % 120 - 20, i * 13 % 200 - 30, w, h, rgba,
                                      i % 2 ? Compression::packbits : Compression::raw);
        // Layers 2, 5, 8 and so on are clipped, each directly above an unclipped one.
        if (i % 3 == 2) layer.clipping = 1;
        if (i % 5 == 4) layer.opacity = 100;
        doc.layers.push_back(layer);
    }
    return doc;
}

// Layers are decoded and encoded on many threads at once: each file still holds exactly the
// pixels a layer-by-layer decode gives, clipping included.
TEST(Extract, LayerFilesHoldTheDecodedPixelsExactly) {
    const fs::path dir = fresh_test_dir();
    const TestDoc test = many_layers();
    write_file(dir / "many.psd", write_psd(test));
    auto out = extract_psd_layers((dir / "many.psd").string(), (dir / "out").string());
    ASSERT_TRUE(out) << out.error();

    const auto expected = parsed(test);
    // One decoder goes through all layers in draw order, since it carries the clipping base from a
    // layer to the clipped ones above it. The scale is 1.0 because 300 is below the working side
    // of 6000.
    LayerDecoder decoder{&expected->doc, 1.0, std::nullopt};
    const auto entries = draw_list(expected->doc);
    ASSERT_EQ(entries.size(), 40u);
    std::size_t compared = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The same look-ahead as in the extraction: a layer's pixels are needed later only when
        // the next one in the draw list is clipped.
        const bool keep = i + 1 < entries.size() && expected->doc.layers[entries[i + 1].layer_index].clipped;
        auto pixels = decode_layer_pixels(decoder, entries[i].layer_index, keep);
        ASSERT_TRUE(pixels) << pixels.error();
        const fs::path png = dir / "out" / psd_cache_key((dir / "many.psd").string()) / fmt::format("{:03}.png", i);
        // A layer left without pixels uses up its number but must have no file.
        ASSERT_EQ(fs::exists(png), pixels->has_value()) << i;
        if (!*pixels) continue;
        const DecodedPng file = decode_png_file(png);
        EXPECT_EQ(file.w, (*pixels)->w) << i;
        EXPECT_EQ(file.h, (*pixels)->h) << i;
        EXPECT_TRUE(file.rgba == (*pixels)->rgba) << "layer " << i;
        // The record has no gaps, so its entries are counted apart from i, which numbers the
        // files.
        ASSERT_LT(compared, out->layers.size());
        EXPECT_EQ(out->layers[compared++].png, png.string());
    }
    EXPECT_EQ(compared, out->layers.size());
    // Keeps the test from passing on a handful of files if most layers came out empty.
    EXPECT_GT(compared, 30u);
}

TEST(Extract, TheCommandReadsItsArgumentsAndAnswersTheRecord) {
    const fs::path dir = fresh_test_dir();
    write_file(dir / "doc.psd", write_psd(four_layers()));
    CommandTable table;
    register_psd_commands(table);
    const Command* command = table.find("psd_extract_layers");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->run, RunOn::blocking);
    CommandContext context;
    // The error has to name the argument that is absent, so the test looks for outDir in its text.
    auto missing = command->handler(Args("psd_extract_layers", Json{{"path", (dir / "doc.psd").string()}}), context);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("outDir"), std::string::npos);
    auto result = command->handler(
        Args("psd_extract_layers", Json{{"path", (dir / "doc.psd").string()}, {"outDir", (dir / "out").string()}}),
        context);
    ASSERT_TRUE(result) << result.error();
    auto json = read_file_text(dir / "out" / psd_cache_key((dir / "doc.psd").string()) / "layers.json");
    // The command answers with the very bytes stored in layers.json, not with a second form of the
    // record.
    EXPECT_EQ(result->text, *json);
}

TEST(CacheKey, StemHashAndTime) {
    EXPECT_EQ(sanitize_key_stem("Bìa cưới 01", 40), "Bìa_cưới_01");
    EXPECT_EQ(sanitize_key_stem(std::string(60, 'a'), 40), std::string(40, 'a'));
    EXPECT_EQ(sanitize_key_stem("a-b_c.d²", 40), "a-b_c_d²");
    // Numbers of any kind stay; bytes that are not UTF-8 become one '_' per broken sequence.
    EXPECT_EQ(sanitize_key_stem("Ⅻ½٣中-😀", 40), "Ⅻ½٣中-_");
    // E1 80 is one cut-off sequence and gives one '_', and FF gives another. ED cannot be followed
    // by A0 in UTF-8, so ED A0 80 counts as three broken sequences. The literal is split because
    // the b would otherwise be read as part of the hex escape.
    EXPECT_EQ(sanitize_key_stem("a\xE1\x80"
                                "b\xFF-\xED\xA0\x80",
                                40),
              "a_b_-___");
    // The trailing slash leaves no file name, so the stem is empty and the key starts with '-'. A
    // path that does not exist gets the time 0. That makes '-', 16 hex digits and "-0".
    const std::string key = psd_cache_key("/no/such/dir/");
    EXPECT_EQ(key.front(), '-');
    EXPECT_TRUE(key.ends_with("-0"));
    EXPECT_EQ(key.size(), 1 + 16 + 2u);
    EXPECT_NE(psd_cache_key("a\\b.psd"), psd_cache_key("a/b.psd"));
    std::string hex;
    // Each byte takes two digits, so 10 becomes "0a" with its leading zero.
    append_hex(std::vector<unsigned char>{10, 255}, hex);
    EXPECT_EQ(hex, "0aff");
    // The digest of "" begins e3b0c442 98fc1c14.
    EXPECT_EQ(psd_cache_key(""), "-e3b0c44298fc1c14-0");
}

// A document read from its file (the header and records held, the rest read as decoded)
// parses, draws and fails exactly as the same bytes held whole in memory.
TEST(Extract, ADocumentReadFromItsFileIsTheDocumentOfItsBytes) {
    auto doc_of = [](std::uint16_t version) {
        TestDoc doc;
        doc.version = version;
        doc.width = 40, doc.height = 30;
        Buffer rgba(40 * 30 * 4);
        // A row is 40 × 4 = 160 bytes, so i / 160 adds the row number to the pattern.
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 7 + i / 160);
        TestLayer masked = solid_layer(2, 3, 25, 30, {200, 10, 90, 180}, Compression::packbits, version == 2);
        masked.mask = TestMask{0, 0, 20, 20, 255};
        // The mask channel (id -2) holds 20 × 20 = 400 bytes, the area of the mask's box. With it
        // the document mixes raw, PackBits and zlib data, so each of these is read through the
        // file as well.
        masked.channels.push_back({-2, encode_channel(Buffer(400, 77), 20, 20, Compression::raw, version == 2)});
        masked.blocks.push_back(luni_block(u"Mặt nạ"));
        doc.layers = {image_layer(-5, -4, 40, 30, rgba, Compression::zlib, version == 2), masked};
        doc.merged = merged_image(rgba, 40, 30, 3, Compression::packbits, version == 2);
        return doc;
    };
    TestDoc overlong_mask = doc_of(1);
    overlong_mask.layers[1].extra_length = 8;  // the mask's own length runs past the record
    struct Case {
        const char* name;
        Buffer bytes;
        // True where the head must be shorter than the file. Without this check, a parser that
        // always loaded the whole file would pass too.
        bool held_in_part;
    };
    const Buffer psd = write_psd(doc_of(1));
    std::vector<Case> cases = {
        {"PSD", psd, true},
        {"PSB", write_psd(doc_of(2)), true},
        {"cut inside the channel data", Buffer(psd.begin(), psd.begin() + std::ptrdiff_t(psd.size() / 2)), false},
        {"cut inside the records", Buffer(psd.begin(), psd.begin() + 60), false},
        {"a mask longer than its record", write_psd(overlong_mask), false},
    };
    const fs::path dir = fresh_test_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".psd");
        write_file(path, c.bytes);
        auto file = DocFile::open(path);
        ASSERT_TRUE(file) << file.error();
        auto from_file = parse_psd_file(std::move(*file));
        auto in_memory = parse_psd(Bytes(c.bytes));
        ASSERT_EQ(bool(from_file), bool(in_memory));
        if (!in_memory) {
            // For damaged bytes the two parsers must agree on the message, not merely both fail.
            EXPECT_EQ(from_file.error(), in_memory.error());
            continue;
        }
        if (c.held_in_part) {
            EXPECT_LT(from_file->bytes.size(), c.bytes.size());
        }
        EXPECT_EQ(doc_size(*from_file), c.bytes.size());
        EXPECT_EQ(from_file->merged_data_offset, in_memory->merged_data_offset);
        ASSERT_EQ(from_file->layers.size(), in_memory->layers.size());
        for (std::size_t i = 0; i < in_memory->layers.size(); ++i) {
            EXPECT_EQ(from_file->layers[i].name, in_memory->layers[i].name);
            ASSERT_EQ(from_file->layers[i].channels.size(), in_memory->layers[i].channels.size());
            for (std::size_t k = 0; k < in_memory->layers[i].channels.size(); ++k) {
                // Offsets count from the start of the document in both, so a channel is found at
                // the same place whether or not its bytes are held.
                EXPECT_EQ(from_file->layers[i].channels[k].offset, in_memory->layers[i].channels[k].offset);
                EXPECT_EQ(from_file->layers[i].channels[k].length, in_memory->layers[i].channels[k].length);
            }
        }
        // The result is turned into text, a number or the error, and paired with the canvas, so a
        // failed drawing is compared as strictly as a successful one, along with whatever it had
        // already drawn.
        auto draw = [](const PsdDoc& doc) {
            RgbaImage canvas = RgbaImage::transparent(doc.width, doc.height);
            auto drawn = draw_layers(doc, draw_plan(doc), 1.0, canvas);
            return std::pair{drawn ? std::to_string(*drawn) : drawn.error(), canvas.rgba};
        };
        EXPECT_EQ(draw(*from_file), draw(*in_memory));
        // 40 is the document's longest side, and 16 asks for less than that.
        for (std::uint32_t side : {40u, 16u}) {
            auto a = read_merged_image(*from_file, side), b = read_merged_image(*in_memory, side);
            ASSERT_EQ(bool(a), bool(b)) << side;
            if (a) {
                EXPECT_EQ(a->image.rgba, b->image.rgba) << side;
            }
        }
    }
}

}  // namespace
}  // namespace kalemo::psd
