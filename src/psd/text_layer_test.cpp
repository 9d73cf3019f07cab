/*
 * Checks parse_type_tool, mostly on blocks built in memory by type_block, whose engine data comes
 * from engine(): a font list, then a style run holding the keys under test. The last test goes
 * through write_psd and parse_psd instead, to check how a layer with two type blocks is read.
 */
#include <gtest/gtest.h>

#include "psd/reader.hpp"
#include "psd/test_psd_writer.hpp"
#include "psd/text_layer.hpp"

namespace kalemo::psd {
namespace {

using namespace testing;

std::optional<LayerText> parse_block(const TestBlock& block) { return parse_type_tool(Bytes(block.data)); }

// Writes an ASCII name as big-endian UTF-16 after a byte order mark. Nothing is escaped, so the
// name must not contain a backslash.
std::string name_entry(const std::string& name) {
    std::string out = "/Name (\xFE\xFF";
    for (char c : name) out += std::string{'\0', c};
    return out + ")";
}

// The font list stands before "/StyleRun", as font_list stops at that key once it has a name. The
// run text comes after it, where the style values are searched.
std::string engine(const std::vector<std::string>& fonts, const std::string& run) {
    std::string out = "<< /ResourceDict << /FontSet [ ";
    for (const std::string& f : fonts) out += "<< " + name_entry(f) + " /Type 0 >> ";
    return out + "] >> /StyleRun << " + run + " >> >>";
}

TEST(TextLayer, ContentFontSizeColourAndAlignment) {
    const std::string run =
        "/RunArray [ << /StyleSheet << /StyleSheetData << /Font 1 /FontSize 12.5\n/FillColor << /Type 1 /Values [ "
        "1.0 0.2 0.5 1.0 ] >> >> >> >> ] /Justification 2 ";
    // The length 8 is spelled out because the literal holds NULs; the two at the end must be
    // trimmed from the content.
    auto text = parse_block(
        type_block(std::u16string(u"Hi\r\u1EA2nh\0\0", 8), engine({"AdobeInvisFont", "ArialMT"}, run), -2.0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->content, "Hi\nẢnh");
    EXPECT_EQ(text->font, "ArialMT");
    // The size 12.5 times 2.0, the absolute value of yy.
    EXPECT_EQ(text->font_size, 25.0);
    EXPECT_EQ(text->color, "#3380ff");
    EXPECT_EQ(text->align, "center");
}

TEST(TextLayer, ValueRules) {
    // With the invisible font at 0 and a visible one at 1, "ArialMT" in a row below shows that the
    // fallback was used, as no row asks for index 1.
    const std::vector<std::string> fonts = {"AdobeInvisFont", "ArialMT"};
    struct Case {
        const char* what;
        std::string run;
        std::optional<std::string> font;
        std::optional<std::string> color;
        std::optional<std::string> align;
        std::optional<double> size;
    } cases[] = {
        {"invisible font by index", "/Font 0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"index past the list", "/Font 7", "ArialMT", std::nullopt, std::nullopt, std::nullopt},
        {"no font key", "/FontSize -12", "ArialMT", std::nullopt, std::nullopt, -12.0},
        {"size followed by a letter", "/FontSize x", "ArialMT", std::nullopt, std::nullopt, std::nullopt},
        {"clamped colour", "/FillColor << /Values [ 1 1.5 -0.2 0 ] >>", "ArialMT", "#ff0000", std::nullopt,
         std::nullopt},
        {"three numbers", "/FillColor << /Values [ 1 0.5 0.5 ] >>", "ArialMT", std::nullopt, std::nullopt,
         std::nullopt},
        {"stray word", "/FillColor << /Values [ 1.0 x 0.2 0.5 1.0 ] >>", "ArialMT", "#3380ff", std::nullopt,
         std::nullopt},
        {"right", "/Justification 1", "ArialMT", std::nullopt, "right", std::nullopt},
        {"1.9 is right", "/Justification 1.9", "ArialMT", std::nullopt, "right", std::nullopt},
        {"0 is left", "/Justification 0", "ArialMT", std::nullopt, "left", std::nullopt},
        {"3 is left", "/Justification 3", "ArialMT", std::nullopt, "left", std::nullopt},
    };
    for (const Case& c : cases) {
        auto text = parse_block(type_block(u"x", engine(fonts, c.run)));
        ASSERT_TRUE(text) << c.what;
        EXPECT_EQ(text->font, c.font) << c.what;
        EXPECT_EQ(text->color, c.color) << c.what;
        EXPECT_EQ(text->align, c.align) << c.what;
        EXPECT_EQ(text->font_size, c.size) << c.what;
    }
    EXPECT_EQ(parse_block(type_block(u"x", engine({"AdobeInvisFont"}, "")))->font, std::nullopt);
}

TEST(TextLayer, FontListLimitsAndEscapes) {
    std::vector<std::string> many;
    // Of F0 to F39 the names up to F32 are kept: index 35 lies outside and falls back to F0, index
    // 32 is the last one that resolves.
    for (int i = 0; i < 40; ++i) many.push_back("F" + std::to_string(i));
    auto text = parse_block(type_block(u"x", engine(many, "/Font 35")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font, "F0") << "only 33 names are kept";
    EXPECT_EQ(parse_block(type_block(u"x", engine(many, "/Font 32")))->font, "F32");

    // A ")" escaped by a backslash is part of the name.
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes in the string. The bytes 00 5C 29 give the unit 0029, and
    // the second ")" closes the name.
    const std::string escaped = "/FontSet [ << /Name (\xFE\xFF\0A\0\\)) >> ] /StyleRun /Font 0"s;
    EXPECT_EQ(parse_block(type_block(u"x", escaped))->font, "A)");
}

TEST(TextLayer, NotATextLayer) {
    TestBlock block = type_block(u"Hello", "");
    TestBlock claims_more = block;
    // The count's last byte sits at 50 + 6 + 8 + 3 = 67. Two hundred units would need 400 bytes,
    // far more than the block holds.
    claims_more.data[50 + 6 + 8 + 3] = 200;  // the unit count
    EXPECT_FALSE(parse_block(claims_more));
    EXPECT_FALSE(parse_type_tool(Bytes(block.data).first(7)));
    // Long enough for the transform, so it is the missing "Txt TEXT" that gives no result.
    Buffer no_item(60, 0);
    EXPECT_FALSE(parse_type_tool(Bytes(no_item)));
    // A short block still carries text, with the scale 1.
    Buffer short_block = {'T', 'x', 't', ' ', 'T', 'E', 'X', 'T', 0, 0, 0, 1, 0, 'A'};
    // The item ends exactly at the block's last byte: 8 + 4 + 2 = 14.
    auto text = parse_type_tool(Bytes(short_block));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->content, "A");
}

TEST(TextLayer, TheLastTypeBlockOfARecordWins) {
    TestDoc doc;
    TestLayer layer = solid_layer(0, 0, 1, 1, {0, 0, 0, 255});
    layer.blocks.push_back(type_block(u"first", ""));
    layer.blocks.push_back(type_block(u"second", ""));
    doc.layers.push_back(layer);
    // Kept in a variable because the parsed document points into these bytes.
    const Buffer bytes = write_psd(doc);
    auto parsed = parse_psd(Bytes(bytes));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->layers[0].text);
    EXPECT_EQ(parsed->layers[0].text->content, "second");
}

}  // namespace
}  // namespace kalemo::psd
