/*
 * Pins down the exact text the JSON writers produce and what the readers accept or refuse. Number
 * tests cover each layout of the shortest form and then read random values back. Writer tests
 * compare whole strings, so key order, separators and escapes are all fixed by them. Reader tests
 * go through parse_json_node, node_from_json and parse_json_value, with the nesting limit tried on
 * both sides of its edge.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "lib/json_reader.hpp"
#include "lib/json_writer.hpp"

namespace kalemo {
namespace {

TEST(ShortestFloat, FormsOfDoubles) {
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs sit around the changes of layout: 1e15 still prints all 16 integer digits while
    // 1e16 turns to exponent form, and 0.0001 stays plain while 1e-7 does not. Negative zero keeps
    // its sign, and values JSON cannot hold become null.
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {100.0, "100.0"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e20, "1.5e20"},
        {0.0001, "0.0001"},
        {1e-7, "1e-7"},
        {1.25e-9, "1.25e-9"},
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(shortest_text(value), text) << value;
}

// Guards the float overload: widened to double first, 0.1f would print as 0.10000000149011612
// instead of 0.1.
TEST(ShortestFloat, FloatsPrintTheirOwnShortestForm) {
    const std::pair<float, const char*> cases[] = {
        {4000.0f / 3000.0f, "1.3333334"},
        {1.0f, "1.0"},
        {0.1f, "0.1"},
        {1.1f, "1.1"},
        {16777216.0f, "16777216.0"},
        {3.4028235e38f, "3.4028235e38"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(shortest_text(value), text) << value;
}

TEST(ShortestFloat, EveryFormReadsBackToTheSameValue) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double d;
        // Random bit patterns, rather than random numbers in a range, reach huge, tiny and
        // subnormal values alike.
        std::memcpy(&d, &bits, sizeof d);
        // Infinity and NaN are written as null, which has no number to read back.
        if (!std::isfinite(d)) continue;
        std::string text = shortest_text(d);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(back, d) << text;

        float f;
        // The low half of the same 64 bits serves as the float's pattern.
        auto fbits = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isfinite(f)) continue;
        text = shortest_text(f);
        float fback = 0;
        // Parsed straight as a float: going through double could round twice and hide or cause a
        // mismatch.
        std::from_chars(text.data(), text.data() + text.size(), fback);
        ASSERT_EQ(fback, f) << text;
    }
}

TEST(JsonStrings, EscapesOnlyWhatMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"a/b", R"("a/b")"},
        {"Tiếng Việt ✓", "\"Tiếng Việt ✓\""},
        {std::string("ok\xff!", 4), "\"ok\xEF\xBF\xBD!\""},
    };
    for (const auto& [text, json] : cases) {
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, json);
    }
}

TEST(JsonValues, CompactWithSortedKeysAndNumberForms) {
    // Json keeps insertion order, so the z, a, m order of the input shows that the sorting is done
    // by the writer, at both levels. 1e2 is read as a floating number and so comes out as 100.0,
    // while -3 stays an integer.
    Json value = Json::parse(R"({"z":1,"a":{"y":[1e2,-3,2.50],"b":null},"m":"x"})");
    std::string out;
    append_json_value(out, value);
    EXPECT_EQ(out, R"({"a":{"b":null,"y":[100.0,-3,2.5]},"m":"x","z":1})");
}

// Sorted keys, two spaces a level and no final newline; empty containers stay on one line.
TEST(PrettyJson, LayoutTemplateForm) {
    Json value = Json::object();
    value["b"] = Json::array({1, 2});
    value["a"] = Json::object();
    EXPECT_EQ(write_pretty_json(value), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(write_pretty_json(Json::array()), "[]");
    EXPECT_EQ(write_pretty_json(Json::parse(R"({"k":{"x":0.5,"s":"t"}})")),
              "{\n  \"k\": {\n    \"s\": \"t\",\n    \"x\": 0.5\n  }\n}");
}

TEST(JsonWriterTest, PlacesSeparators) {
    JsonWriter w;
    // Mixes a nested array, a null and a second key, so commas must be right after a value, after
    // a closed container and not after a key.
    w.begin_object().key("a").begin_array().u64(1).null().f32(0.5f).end_array().key("b").boolean(true).end_object();
    EXPECT_EQ(w.text(), R"({"a":[1,null,0.5],"b":true})");
}

// Arrays inside one another with nothing in the innermost: nested(2) is [[]].
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonParse, RefusesBadText) {
    const char* bad[] = {
        R"({"a":1)",         // unterminated
        R"({"a":1} x)",      // trailing bytes
        R"({"a":"\q"})",     // invalid escape
        "{\"a\":\"\xff\"}",  // invalid UTF-8
        R"({"a":1,})",       // trailing comma
        "",                  // nothing
        R"({"a":1e400})",    // out of range
    };
    for (const char* text : bad) EXPECT_FALSE(parse_json_node(text).has_value()) << text;
    // Whitespace before and after the value is not trailing data.
    EXPECT_TRUE(parse_json_node(" {\"a\":1} \n\t").has_value());
}

TEST(JsonParse, NestingLimit) {
    EXPECT_TRUE(parse_json_node(nested(127)).has_value());
    auto deep = parse_json_node(nested(128));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error(), "lồng nhau quá sâu");
    // Far past the limit, the text must still end in an ordinary error, not in an exhausted stack.
    EXPECT_FALSE(parse_json_node(nested(100000)).has_value());

    Json built = Json::array();
    // Starts at one level and wraps 127 times, which makes 128; built[0] below is the same value
    // one level shallower.
    for (int i = 1; i < 128; ++i) built = Json::array({built});
    EXPECT_FALSE(node_from_json(built).has_value());  // 128 levels
    EXPECT_TRUE(node_from_json(built[0]).has_value());
}

TEST(JsonParse, GenericValuesHaveTheSameNestingLimit) {
    auto fine = parse_json_value(nested(127));
    ASSERT_TRUE(fine.has_value()) << fine.error();
    // The copy is what is tested: walking the value recursively is safe within the limit.
    Json copy = *fine;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy, *fine);
    // One past the limit and far past it must give the same error text.
    for (int depth : {128, 10000, 100000}) {
        auto deep = parse_json_value(nested(depth));
        ASSERT_FALSE(deep.has_value()) << depth;
        EXPECT_EQ(deep.error(), "lồng nhau quá sâu") << depth;
    }
    EXPECT_EQ(parse_json_value(R"({"a":[1,{"b":null}]})").value(), Json::parse(R"({"a":[1,{"b":null}]})"));
    EXPECT_EQ(parse_json_value("{\"a\":").error(), "invalid JSON");
    // With a limit of 1 the outer array is allowed and the inner one refused.
    EXPECT_EQ(parse_json_value("[[1]]", 1).error(), "lồng nhau quá sâu");
}

TEST(JsonParse, KeepsRepeatedKeysAndNumberKinds) {
    // The last number is the largest 64-bit unsigned value, which a signed integer or a double
    // could not hold exactly.
    auto node = parse_json_node(R"({"a":1,"a":-2,"b":12.0,"c":18446744073709551615})");
    ASSERT_TRUE(node.has_value());
    ASSERT_EQ(node->members.size(), 4u);
    EXPECT_EQ(node->members[0].second.type, JsonNode::Type::unsigned_integer);
    EXPECT_EQ(node->members[1].second.type, JsonNode::Type::negative_integer);
    EXPECT_EQ(node->members[2].second.type, JsonNode::Type::floating);
    EXPECT_EQ(node->members[2].second.text, "12.0");
    EXPECT_EQ(node->members[3].second.unsigned_value, 18446744073709551615ull);
}

// A file name from a native dialog or a drag may hold any bytes; what crosses to the page
// must still be written, never thrown from a toolkit callback.
TEST(JsonTextOfValues, BytesThatAreNotUtf8AreReplacedNotThrown) {
    // 0xE9 would open a three-byte UTF-8 sequence, but the dot after it cannot continue one. Just
    // that byte is replaced, and ".jpg" survives.
    const Json value = Json::array({std::string("/photos/caf\xe9.jpg"), "ok"});
    JsonText text;
    ASSERT_NO_THROW(text = JsonText(value));
    EXPECT_EQ(text.text, "[\"/photos/caf\xef\xbf\xbd.jpg\",\"ok\"]");
    EXPECT_NO_THROW(EXPECT_TRUE(Json::parse(text.text).is_array()));
}

}  // namespace
}  // namespace kalemo
