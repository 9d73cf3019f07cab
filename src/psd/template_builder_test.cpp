/*
 * Builds small layered documents in memory, encodes them as PSD files and runs the template
 * builder on them, then checks what appears on disk. Data goes from the layer helpers through
 * document() and build() into the "out" folder, and comes back through read_json(), names_in(),
 * png_size() and contents() to be compared with hand-computed values. The cases cover slot, text
 * and element geometry, scaling, blending, refusals, failed rebuilds, clean-up of stale images and
 * the registered command. Tests share no state beyond these helpers: each one starts from
 * fresh_test_dir(), and a rebuild test calls build() twice on the same directory and id.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "lib/files.hpp"
#include <nlohmann/json.hpp>
#include "psd/commands.hpp"
#include "psd/render.hpp"
#include "psd/template_builder.hpp"
#include "psd/test_dir.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;
namespace fs = std::filesystem;
// Compared as values: keys in any order.
using Json = nlohmann::json;

// The layer is taken by value, so the caller's copy keeps its name and calls can be nested inside
// a member list.
TestLayer named(TestLayer layer, const char* name) {
    layer.name = name;
    return layer;
}

// Bounds go top, left, bottom, right, as in solid_layer(), not x, y, w, h. The type block is what
// makes the builder treat the black pixels as a text; the layer name "caption" plays no part in
// the expected results.
TestLayer text_layer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                     const std::u16string& content) {
    TestLayer layer = named(solid_layer(top, left, bottom, right, {0, 0, 0, 255}), "caption");
    layer.blocks.push_back(type_block(content, ""));
    return layer;
}

// The layers of a group: the divider, the members bottom first, the group's record.
std::vector<TestLayer> group(const char* name, std::vector<TestLayer> members) {
    // Layers are stored bottom to top, so a group opens with its divider and closes with the
    // record that carries its name, blend mode and opacity. Tests that change a group rely on that
    // record being back().
    std::vector<TestLayer> out{divider()};
    out.insert(out.end(), members.begin(), members.end());
    out.push_back(group_record(name));
    return out;
}

// Carries the name in a Unicode name block on the group's record, which is the last layer group()
// returns. This is how a name such as "Ảnh", with letters outside ASCII, gets into the document.
std::vector<TestLayer> group_named(const std::u16string& name, std::vector<TestLayer> members) {
    std::vector<TestLayer> out = group("", std::move(members));
    out.back().blocks.push_back(luni_block(name));
    return out;
}

// Joins the parts in the order given, so the first part lies at the bottom of the picture. That
// order decides what counts as below or above the photos: in layered() the text before the image
// group is expected with band "bg", the one after it with "fg".
TestDoc document(std::uint32_t w, std::uint32_t h, std::vector<std::vector<TestLayer>> parts) {
    TestDoc doc;
    doc.width = w, doc.height = h;
    for (auto& part : parts) doc.layers.insert(doc.layers.end(), part.begin(), part.end());
    return doc;
}

// The id also names the source file, "<id>.psd", so it must be usable as a file name here; the
// test of refused ids calls the builder directly for that reason. The "out" folder is left to the
// builder to create, which lets tests check that a refusal does not leave one behind.
std::expected<std::uint64_t, std::string> build(const TestDoc& doc, const fs::path& dir, const std::string& id) {
    const fs::path psd = dir / (id + ".psd");
    write_file(psd, write_psd(doc));
    return build_layout_from_psd(psd.string(), (dir / "out").string(), id);
}

Json read_json(const fs::path& path) {
    auto text = read_file_text(path);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. An unreadable
    // file yields a null value, so the caller's comparison fails as well instead of dereferencing
    // an empty result.
    EXPECT_TRUE(text) << path;
    return text ? Json::parse(*text) : Json();
}

// Lists folders as well as files, without descending into them. A missing directory makes the
// iterator throw, which fails the test.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A PNG's size from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
    auto bytes = read_file_bytes(path);
    EXPECT_TRUE(bytes && bytes->size() > 24) << path;
    if (!bytes || bytes->size() <= 24) return {0, 0};
    // A PNG starts with 8 signature bytes, then the header chunk's 4-byte length and 4-byte type,
    // so the width sits at byte 16 and the height at 20, both big-endian. Bytes are widened before
    // shifting because a value of 128 or more shifted by 24 would not fit a signed int.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t((*bytes)[at]) << 24 | std::uint32_t((*bytes)[at + 1]) << 16 |
               std::uint32_t((*bytes)[at + 2]) << 8 | (*bytes)[at + 3];
    };
    return {u32(16), u32(20)};
}

// x, y, w and h are fractions of the canvas, while the ratio is that of the pixel sizes. A 10 × 10
// frame on a 40 × 20 canvas has w 0.25 and h 0.5 but ratio 1.0.
Json rect(double x, double y, double w, double h, double ratio) {
    return {{"h", h}, {"ratioWH", ratio}, {"w", w}, {"x", x}, {"y", y}};
}

// The entry expected for a layer from text_layer(), whose image covers the same rectangle as the
// text, hence the repeated numbers under "img". Tests with other style values overwrite or add
// keys afterwards.
Json text_entry(double x, double y, double w, double h, const char* content, const char* band) {
    return {{"align", "center"},
            {"band", band},
            {"color", "#000000"},
            {"content", content},
            {"h", h},
            {"img", {{"h", h}, {"w", w}, {"x", x}, {"y", y}}},
            {"w", w},
            {"x", x},
            {"y", y}};
}

// Leaves out "added", which depends on the time of the build; compare it with a file passed
// through without_added(). The flags "bgHasText" and "fg" are expected false in both documents
// compared this way.
Json template_file(Json canvas, Json slots, Json texts, Json elements, bool text_bg, bool text_fg,
                   const std::string& source) {
    return {{"bgHasText", false}, {"canvas", canvas},  {"elements", elements}, {"fg", false},   {"photoSlots", slots},
            {"source", source},   {"textBg", text_bg}, {"textFg", text_fg},    {"texts", texts}};
}

// The file with `added` taken out after checking its form; keys compared as a set.
Json without_added(Json file) {
    EXPECT_TRUE(file.contains("added"));
    // The default string keeps a missing key from throwing here, so it shows up as a failed match.
    // The pattern checks digits and separators, not whether the date exists.
    EXPECT_TRUE(std::regex_match(file.value("added", std::string()), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d)")));
    file.erase("added");
    return file;
}

// 40 × 20: a full background, a photo group with one frame, a text below it and
// one above, and a decoration above.
TestDoc layered() {
    // Bounds are top, left, bottom, right: the frame (5, 10, 15, 20) is 10 × 10 at x 10, y 5,
    // giving x 10/40 = 0.25, y 5/20 = 0.25, w 0.25 and h 0.5. Other tests change layers by index,
    // where 0 is the paper and 1 the lower text, so keep this order.
    return document(40, 20,
                    {{named(solid_layer(0, 0, 20, 40, {200, 10, 10, 255}), "paper")},
                     {text_layer(16, 2, 19, 8, u"dưới")},
                     group("image", {named(solid_layer(5, 10, 15, 20, {9, 9, 9, 255}), "frame")}),
                     {text_layer(1, 2, 3, 10, u"Xin chào")},
                     group("decor", {named(solid_layer(2, 24, 6, 28, {0, 0, 255, 255}), "flower")})});
}

TEST(TemplateBuilder, WritesTheTemplateFileAndItsImages) {
    const fs::path dir = fresh_test_dir();
    auto slots = build(layered(), dir, "mau");
    ASSERT_TRUE(slots) << slots.error();
    EXPECT_EQ(*slots, 1u);
    const fs::path out = dir / "out";
    // The lower text (16, 2, 19, 8) gives x 2/40 = 0.05, y 16/20 = 0.8, w 6/40 = 0.15 and h 3/20 =
    // 0.15. Texts are numbered from the bottom up, so it is t0. The paper covers the whole canvas
    // and is expected in the background, not among the elements.
    const Json expected =
        template_file({{"h", 20}, {"ratioWH", 2.0}, {"w", 40}}, Json::array({rect(0.25, 0.25, 0.25, 0.5, 1.0)}),
                      Json::array({text_entry(0.05, 0.8, 0.15, 0.15, "dưới", "bg"),
                                   text_entry(0.05, 0.05, 0.2, 0.1, "Xin chào", "fg")}),
                      Json::array({[] {
                          Json e = rect(0.6, 0.1, 0.1, 0.2, 1.0);
                          e["src"] = "mau__e0.png";
                          return e;
                      }()}),
                      true, true, (dir / "mau.psd").string());
    EXPECT_EQ(without_added(read_json(out / "mau.json")), expected);
    EXPECT_EQ(names_in(out),
              (std::set<std::string>{"mau.json", "mau.bg.jpg", "mau.thumb.jpg", "mau.t0.png", "mau.t1.png",
                                     "mau__e0.png", "mau.text-fg.png", "mau.text-bg.png"}));
    EXPECT_EQ(png_size(out / "mau.t1.png"), (std::pair<std::uint32_t, std::uint32_t>{8, 2}));
    EXPECT_EQ(png_size(out / "mau__e0.png"), (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
    // The plate has the full canvas size, unlike the text and element images, which are cut to
    // their layers. At 40 pixels it is under PLATE_SIDE and is not enlarged.
    EXPECT_EQ(png_size(out / "mau.text-fg.png"), (std::pair<std::uint32_t, std::uint32_t>{40, 20}));
    // Sorted keys, two-space indentation.
    auto text = read_file_text(out / "mau.json");
    // Parsing loses the key order and the layout, so the raw text is checked; "added" sorts first
    // among the keys.
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("{\n  \"added\": ")) << *text;
}

TEST(TemplateBuilder, LargeDocumentsAreBuiltAtTheWorkingScale) {
    // 7000 wide: the canvas is 6000 × 60, the slot fractions are of it, the plates at most 3000 long.
    const fs::path dir = fresh_test_dir();
    auto slots = build(document(7000, 70,
                                {group_named(u"Ảnh", {named(solid_layer(0, 3500, 35, 7000, {1, 2, 3, 255}), "f")}),
                                 {text_layer(35, 0, 70, 700, u"t")}}),
                       dir, "lon");
    ASSERT_TRUE(slots) << slots.error();
    const Json file = read_json(dir / "out" / "lon.json");
    // The file records the document's own 7000 × 70, not the working size. The frame's 3500 × 35
    // pixels are half of each side, with ratio 100, and the 6000 × 60 canvas is halved to a 3000 ×
    // 30 plate.
    EXPECT_EQ(file["canvas"], (Json{{"h", 70}, {"ratioWH", 100.0}, {"w", 7000}}));
    EXPECT_EQ(file["photoSlots"], Json::array({rect(0.5, 0.0, 0.5, 0.5, 100.0)}));
    EXPECT_EQ(png_size(dir / "out" / "lon.text-fg.png"), (std::pair<std::uint32_t, std::uint32_t>{3000, 30}));
}

TEST(TemplateBuilder, BelowThePhotosLargeSolidElementsJoinTheBackground) {
    // 100 × 100: a solid element of 40 × 50 is a fifth of the canvas and goes into the
    // background; the next one is numbered 0 and marked as below the photos.
    const fs::path dir = fresh_test_dir();
    auto slots = build(document(100, 100,
                                {group("element", {named(solid_layer(0, 0, 50, 40, {5, 5, 5, 255}), "big"),
                                                   named(solid_layer(60, 0, 99, 51, {5, 5, 5, 255}), "b")}),
                                 group("image", {named(solid_layer(10, 50, 90, 90, {9, 9, 9, 255}), "f")}),
                                 {named(solid_layer(0, 90, 10, 100, {1, 1, 1, 255}), "above")}}),
                       dir, "nen");
    ASSERT_TRUE(slots) << slots.error();
    const Json file = read_json(dir / "out" / "nen.json");
    // This element is 51 × 39 = 1989 of 10000 pixels, just under the fifth that "big" reaches with
    // 2000, so it stays an element. Its ratio 51/39 is rounded to five decimals.
    Json below = rect(0.0, 0.6, 0.51, 0.39, 1.30769);
    below["src"] = "nen__e0.png";
    below["band"] = "bg";
    // An element above the photos is expected without a "band" key at all, so the comparison also
    // fails if the builder writes one for it.
    Json above = rect(0.9, 0.0, 0.1, 0.1, 1.0);
    above["src"] = "nen__e1.png";
    EXPECT_EQ(file["elements"], Json::array({below, above}));
    EXPECT_EQ(file["textFg"], false);
    EXPECT_EQ(file["textBg"], false);
    EXPECT_FALSE(fs::exists(dir / "out" / "nen.text-fg.png"));
    EXPECT_FALSE(fs::exists(dir / "out" / "nen__e2.png"));
}

// An element comes out as the document draws it (its thumbnail, from the layers): groups
// inside it and around it drawn on their own or passing through as their modes say.
TEST(TemplateBuilder, AnElementIsDrawnAsTheDocumentDrawsIt) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // Two overlapping layers in an inner group, whose mode and opacity are set on the last layer,
    // the group's record. An opacity of 153 is 153/255 = 60 %. The overlap shows whether the fade
    // is applied to the finished group or separately to its members.
    auto overlapping = [&](const char* mode, std::uint8_t opacity, const char* upper_blend = "norm") {
        // Red over columns 0..5, blue over 4..9: they overlap in 4 and 5.
        TestLayer upper = named(solid_layer(0, 4, 2, 10, blue), "b");
        upper.blend = upper_blend;
        std::vector<TestLayer> layers = group("G", {named(solid_layer(0, 0, 2, 6, red), "r"), upper});
        layers.back().opacity = opacity;
        layers.back().blend = mode;
        return layers;
    };
    auto in_element_group = [](std::vector<TestLayer> members, const char* mode, std::uint8_t opacity) {
        std::vector<TestLayer> layers = group("element", std::move(members));
        layers.back().blend = mode;
        layers.back().opacity = opacity;
        return layers;
    };
    auto gimp_pass_through = [&] {
        std::vector<TestLayer> layers = overlapping("norm", 153, "mul ");
        // The record's own blend mode stays "norm" while the section block says "pass", so the
        // case holds only if the block's mode is taken into account. The assignment replaces all
        // blocks the record had.
        layers.back().blocks = {section_block(1, "pass")};
        return layers;
    };
    struct Case {
        const char* what;
        std::vector<TestLayer> element_group;
    } cases[] = {
        {"a 60 % group of overlapping members", in_element_group(overlapping("norm", 153), "pass", 255)},
        {"the same group passing through", in_element_group(overlapping("pass", 153), "pass", 255)},
        {"inside a half-opaque element group", in_element_group(overlapping("norm", 153), "norm", 128)},
        {"a multiply member of a group passing through by its section block",
         in_element_group(gimp_pass_through(), "pass", 255)},
    };
    for (const Case& c : cases) {
        // The frame lies apart from the element, so the thumbnail's pixels there are the element's alone.
        const TestDoc doc = document(
            10, 4, {group("image", {named(solid_layer(3, 0, 4, 10, {9, 9, 9, 255}), "frame")}), c.element_group});
        const fs::path dir = fresh_test_dir();
        auto slots = build(doc, dir, "mau");
        ASSERT_TRUE(slots) << c.what << ": " << slots.error();
        const Json elements = read_json(dir / "out" / "mau.json")["elements"];
        ASSERT_EQ(elements.size(), 1u) << c.what;
        const DecodedPng element = decode_png_file(dir / "out" / "mau__e0.png");
        // The position is stored as a rounded fraction of the 10 × 4 document; multiplying and
        // rounding gives back the whole pixel where the element starts.
        const auto ex = std::lround(elements[0]["x"].get<double>() * 10);
        const auto ey = std::lround(elements[0]["y"].get<double>() * 4);
        ASSERT_EQ(element.w, 10u) << c.what;
        ASSERT_EQ(element.h, 2u) << c.what;

        auto p = parsed(doc);
        // The comparison below steps through rows of 10 pixels, so the rendering must keep the
        // document's own size; 10 × 4 is far below 480.
        auto thumbnail = render_psd(p->doc, 480);  // the test document has no merged image
        ASSERT_TRUE(thumbnail) << c.what;
        // The two pictures are reached by different paths, so a difference of one step per channel
        // is allowed for rounding.
        for (std::uint64_t y = 0; y < element.h; ++y)
            for (std::uint64_t x = 0; x < element.w; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(element.rgba[(y * element.w + x) * 4 + k],
                                thumbnail->rgba[((y + ey) * 10 + x + ex) * 4 + k], 1)
                        << c.what << " at " << x << "," << y << " channel " << k;
    }
}

TEST(TemplateBuilder, ALayerClippedToAFrameIsDrawnThroughTheFrameThatStaysUndrawn) {
    // The frame's left half is opaque; the clipped plain layer above covers everything.
    Buffer half(20 * 10 * 4, 0);
    // Alpha is 255 in columns 0 to 4 of 20 and 0 elsewhere. The clipped layer can therefore show
    // in those five columns alone, which gives the expected element width 5/20 = 0.25.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x) half[(y * 20 + x) * 4 + 3] = 255;
    TestLayer over = named(solid_layer(0, 0, 10, 20, {0, 0, 255, 255}), "over");
    over.clipping = 1;
    const fs::path dir = fresh_test_dir();
    auto slots = build(document(20, 10, {{named(image_layer(0, 0, 20, 10, half), "spot"), over}}), dir, "kep");
    ASSERT_TRUE(slots) << slots.error();
    const Json file = read_json(dir / "out" / "kep.json");
    // The slot takes the frame layer's full 20 × 10 bounds, including its transparent part. The
    // element is cut to what is visible, 5 × 10 pixels, hence its ratio of 0.5.
    EXPECT_EQ(file["photoSlots"], Json::array({rect(0.0, 0.0, 1.0, 1.0, 2.0)}));
    Json element = rect(0.0, 0.0, 0.25, 1.0, 0.5);
    element["src"] = "kep__e0.png";
    EXPECT_EQ(file["elements"], Json::array({element}));
}

TEST(TemplateBuilder, TextValuesComeFromTheLayerAndFaintTextsGiveNoEntry) {
    using namespace std::string_literals;  // the font name holds NULs
    // The font name is big-endian UTF-16 with a byte order mark, and its NUL bytes would end a
    // plain literal, so the s suffix is needed. The colour values run alpha, red, green, blue:
    // 0.2, 0.5 and 1.0 become 51, 128 and 255, or "#3380ff".
    const std::string engine =
        "<< /ResourceDict << /FontSet [ << /Name (\xFE\xFF\0A\0r\0i\0a\0l\0M\0T) /Type 0 >> ] >> /StyleRun << "
        "/RunArray [ << /StyleSheet << /StyleSheetData << /Font 0 /FontSize 100\n/FillColor << /Type 1 /Values [ "
        "1.0 0.2 0.5 1.0 ] >> >> >> >> ] /Justification 2 >> >>"s;
    TestLayer styled = named(solid_layer(0, 0, 300, 10, {0, 0, 0, 255}), "styled");
    styled.blocks.push_back(type_block(u"Tiêu đề", engine));
    // Same kind of layer as the one before, but with alpha 8 of 255. The builder is expected to
    // drop it, with neither a text entry nor an image "chu.t1.png".
    TestLayer faint = named(solid_layer(300, 0, 600, 10, {0, 0, 0, 8}), "faint");
    faint.blocks.push_back(type_block(u"mờ", ""));
    const fs::path dir = fresh_test_dir();
    auto slots = build(
        document(10, 3000, {group("image", {named(solid_layer(0, 0, 10, 10, {1, 1, 1, 255}), "f")}), {styled, faint}}),
        dir, "chu");
    ASSERT_TRUE(slots) << slots.error();
    const Json file = read_json(dir / "out" / "chu.json");
    Json expected = text_entry(0.0, 0.0, 1.0, 0.1, "Tiêu đề", "fg");
    expected["font"] = "ArialMT";
    expected["color"] = "#3380ff";
    // The font size is a fraction of the canvas height: 100 / 3000, rounded to five decimals.
    expected["fontSizeFrac"] = 0.03333;
    EXPECT_EQ(file["texts"], Json::array({expected}));
    EXPECT_FALSE(fs::exists(dir / "out" / "chu.t1.png"));
}

TEST(TemplateBuilder, AFrameOutsideTheDocumentGivesNoSlot) {
    const fs::path dir = fresh_test_dir();
    auto slots = build(document(20, 10, {group("image", {named(solid_layer(0, 30, 10, 40, {1, 1, 1, 255}), "off")})}),
                       dir, "ngoai");
    ASSERT_TRUE(slots) << slots.error();
    // The frame spans columns 30 to 40 of a document 20 wide. Having a photo group is enough for
    // the build to succeed, so the answer is zero slots rather than MSG_NO_PHOTO_GROUP.
    EXPECT_EQ(*slots, 0u);
    EXPECT_EQ(read_json(dir / "out" / "ngoai.json")["photoSlots"], Json::array());
}

TEST(TemplateBuilder, ADocumentWithoutPhotoSlotsIsRefusedAndWritesNothing) {
    const TestDoc cases[] = {
        document(20, 20, {{named(solid_layer(0, 0, 20, 20, {1, 1, 1, 255}), "image")}}),  // a layer's name: no role
        document(20, 20, {group("text", {text_layer(0, 0, 5, 5, u"a")})}),
        document(20, 20, {group("image", {[] {
                                    TestLayer hidden = solid_layer(0, 0, 5, 5, {1, 1, 1, 255});
                                    // Bit 1 of a PSD layer's flags marks it hidden. A photo group
                                    // whose sole member is hidden counts as having no frame.
                                    hidden.flags = 2;
                                    return hidden;
                                }()})}),
        document(20, 20, {}),
    };
    for (const TestDoc& doc : cases) {
        const fs::path dir = fresh_test_dir();
        auto result = build(doc, dir, "x");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), MSG_NO_PHOTO_GROUP);
        // The refusal must come before the output folder is created, not just before files are
        // written.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST(TemplateBuilder, AnIdThatIsNotOneSafeNameIsRefused) {
    const fs::path dir = fresh_test_dir();
    // The explicit length 3 keeps the NUL inside the id; built from the literal alone, the string
    // would stop at "a" and be a valid id.
    const std::vector<std::string> ids{"", ".", "..", "a/b", "../up", "a\\b", std::string("a\0b", 3), "x\n"};
    for (const std::string& id : ids) {
        auto result = build(layered(), dir, "doc");  // the PSD itself is fine
        ASSERT_TRUE(result) << result.error();
        // Removes the output of the successful build, so a folder found after the refused call
        // could only come from that call.
        fs::remove_all(dir / "out");
        auto refused = build_layout_from_psd((dir / "doc.psd").string(), (dir / "out").string(), id);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error(), fmt::format("Mã mẫu không hợp lệ: {}", id));
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// Maps names to bytes for regular files and skips folders, so a test that puts a folder in the way
// must also compare names_in().
std::map<std::string, std::vector<unsigned char>> contents(const fs::path& dir) {
    std::map<std::string, std::vector<unsigned char>> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = read_file_bytes(e.path()).value();
    return out;
}

TEST(TemplateBuilder, AFailedRebuildLeavesTheEarlierItemWhole) {
    const fs::path dir = fresh_test_dir();
    ASSERT_TRUE(build(layered(), dir, "mau"));
    // The rebuild has other pixels and fails to put its element image into place, where a
    // folder now stands, after its texts and plates were written: those are taken back.
    fs::remove(dir / "out" / "mau__e0.png");
    // A file cannot be renamed over a folder, so the build fails in the middle of putting its
    // files into place. The snapshot is taken after this change, because it describes the state
    // the failed build has to restore.
    fs::create_directories(dir / "out" / "mau__e0.png");
    const auto before = contents(dir / "out");
    TestDoc changed = layered();
    changed.layers[0] = named(solid_layer(0, 0, 20, 40, {10, 200, 10, 255}), "paper");
    changed.layers[1] = text_layer(15, 1, 19, 9, u"khác");
    auto result = build(changed, dir, "mau");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Ghi layout lỗi: ")) << result.error();
    // Comparing bytes covers the JSON and the images already replaced when the failure came. The
    // names are compared afterwards to show that no temporary file is left and that the folder is
    // still there.
    EXPECT_EQ(contents(dir / "out"), before);
    std::set<std::string> expected;
    for (const auto& [name, bytes] : before) expected.insert(name);
    expected.insert("mau__e0.png");
    EXPECT_EQ(names_in(dir / "out"), expected);
}

// Another build of the same id stages its files at the same time: neither touches the
// other's temporary files.
TEST(TemplateBuilder, TwoBuildsOfOneIdNeverShareATemporaryFile) {
    const fs::path dir = fresh_test_dir();
    // Final names with a plain ".tmp" suffix stand for another build's staged files. The builder
    // must choose different temporary names and must not clear these away, so their two bytes have
    // to survive.
    const std::string others[] = {"mau.json.tmp", "mau.bg.jpg.tmp", "mau.thumb.jpg.tmp", "mau.t0.png.tmp",
                                  "mau__e0.png.tmp"};
    fs::create_directories(dir / "out");
    for (const auto& name : others) write_file(dir / "out" / name, {7, 7});
    ASSERT_TRUE(build(layered(), dir, "mau"));
    for (const auto& name : others)
        EXPECT_EQ(read_file_bytes(dir / "out" / name).value_or(std::vector<unsigned char>{}),
                  (std::vector<unsigned char>{7, 7}))
            << name;
    EXPECT_TRUE(read_json(dir / "out" / "mau.json").is_object());
}

TEST(TemplateBuilder, ARebuildRemovesThePlatesAndNumberedImagesItNoLongerHas) {
    const fs::path dir = fresh_test_dir();
    ASSERT_TRUE(build(layered(), dir, "mau"));
    write_file(dir / "out" / "mau.t7.png", {1});   // numbered beyond: an earlier build's
    write_file(dir / "out" / "khac.t0.png", {1});  // another item's
    write_file(dir / "out" / "mau.t01.png", {1});  // not a name the builder writes
    // One frame and nothing else, so texts, elements and both plates of the first build become
    // stale. The stray t7 must go too, although t2 to t6 do not exist: clean-up cannot stop at the
    // first gap in the numbers.
    TestDoc fewer = document(40, 20, {group("image", {named(solid_layer(5, 10, 15, 20, {9, 9, 9, 255}), "f")})});
    auto result = build(fewer, dir, "mau");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(names_in(dir / "out"),
              (std::set<std::string>{"mau.json", "mau.bg.jpg", "mau.thumb.jpg", "khac.t0.png", "mau.t01.png"}));
    const Json file = read_json(dir / "out" / "mau.json");
    EXPECT_EQ(file["texts"], Json::array());
    EXPECT_EQ(file["elements"], Json::array());
}

TEST(TemplateBuilder, ImportPsdLayoutAnswersTheSlotCount) {
    const fs::path dir = fresh_test_dir();
    write_file(dir / "a.psd", write_psd(layered()));
    CommandTable table;
    register_psd_commands(table);
    const Command* command = table.find("import_psd_layout");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->run, RunOn::blocking);
    CommandContext context;
    const Json args{{"psd", (dir / "a.psd").string()}, {"outDir", (dir / "out").string()}, {"id", "a"}};
    // Drops one argument at a time. The error must name the missing key, and no output folder may
    // appear, so the arguments have to be checked before the build begins.
    for (const char* key : {"psd", "outDir", "id"}) {
        Json partial = args;
        partial.erase(key);
        auto missing = command->handler(Args("import_psd_layout", partial), context);
        ASSERT_FALSE(missing) << key;
        EXPECT_NE(missing.error().find(key), std::string::npos) << missing.error();
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    auto result = command->handler(Args("import_psd_layout", args), context);
    ASSERT_TRUE(result) << result.error();
    // The command answers with the slot count as text, not as a number.
    EXPECT_EQ(result->text, "1");
    EXPECT_TRUE(fs::exists(dir / "out" / "a.json"));
}

// The shell returns 0 when the tool is on the path; its output is discarded to keep the test log
// quiet.
bool has_imagemagick() { return std::system("command -v convert-im6.q16 >/dev/null 2>&1") == 0; }

TEST(TemplateBuilder, DocumentsWrittenByImageMagick) {
    if (!has_imagemagick()) GTEST_SKIP() << "convert-im6.q16 is not installed";
    const fs::path dir = fresh_test_dir();
    // ImageMagick writes no groups; a layer named with "spot" is still a frame.
    auto magick = [&](const std::string& name, const std::string& frame_label) {
        const fs::path psd = dir / name;
        // The label becomes the layer's name, and the offsets +10+5 and +30+2 place the frame and
        // the star. Label and path stand inside single quotes in the shell command, so neither may
        // contain one.
        const std::string command =
            "convert-im6.q16 -size 40x20 xc:'#f0e0d0' \\( -size 10x10 xc:red -repage +10+5 "
            "-set label '" +
            frame_label + "' \\) \\( -size 4x4 xc:blue -repage +30+2 -set label star \\) -depth 8 '" + psd.string() +
            "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return psd.string();
    };
    const std::string framed = magick("framed.psd", "spot 1");
    auto slots = build_layout_from_psd(framed, (dir / "out").string(), "im");
    ASSERT_TRUE(slots) << slots.error();
    EXPECT_EQ(*slots, 1u);
    // The star is 4 × 4 pixels at x 30, y 2 on a 40 × 20 canvas: 0.75, 0.1, 0.1 and 0.2. The first
    // picture fills the canvas and is not expected as an element.
    Json star = rect(0.75, 0.1, 0.1, 0.2, 1.0);
    star["src"] = "im__e0.png";
    EXPECT_EQ(without_added(read_json(dir / "out" / "im.json")),
              template_file({{"h", 20}, {"ratioWH", 2.0}, {"w", 40}}, Json::array({rect(0.25, 0.25, 0.25, 0.5, 1.0)}),
                            Json::array(), Json::array({star}), false, false, framed));

    // The same picture with the label "frame" has no slot: that word in a layer name gives no
    // role, while "spot" does.
    auto refused = build_layout_from_psd(magick("plain.psd", "frame"), (dir / "plain").string(), "im");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), MSG_NO_PHOTO_GROUP);
    EXPECT_FALSE(fs::exists(dir / "plain"));
}

}  // namespace
}  // namespace kalemo::psd
