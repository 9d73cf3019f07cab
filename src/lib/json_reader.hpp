#pragma once
// Strict reading of JSON text into a tree that keeps every member as it came
// (repeated keys included), so record readers can refuse repeated fields and
// check number forms. The parsing itself is nlohmann-json's SAX parser.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/json.hpp"

namespace kalemo {

// Arrays and objects may nest 127 levels; the 128th is refused.
inline constexpr int json_max_depth = 127;

struct JsonMember;

struct JsonNode {
    enum class Type : std::uint8_t {
        null,
        boolean,
        unsigned_integer,
        negative_integer,
        floating,
        string,
        array,
        object
    };

    Type type = Type::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t integer_value = 0;
    double float_value = 0;
    // A string's value; for a floating number its text as written, so that
    // 32-bit readers round from the decimal text, not from a double.
    std::string text;
    std::vector<JsonNode> items;
    std::vector<JsonMember> members;  // in order, repeats kept

    bool is_null() const { return type == Type::null; }
    bool is_object() const { return type == Type::object; }
    bool is_array() const { return type == Type::array; }
};

struct JsonMember {
    std::string first;  // the key
    JsonNode second;    // its value
};

// Parses one JSON value; only whitespace may follow it. Errors: malformed
// text, invalid escapes or UTF-8, trailing bytes, nesting past the limit.
std::expected<JsonNode, std::string> parse_json_node(std::string_view text);

// The same tree for a value the framework has already parsed (no repeats can
// survive that parse). Nesting past the limit is refused here too.
std::expected<JsonNode, std::string> node_from_json(const Json& value);

// A generic value read from text, iteratively, with at most `max_depth` arrays and
// objects nested (the next level is refused as nested too deep), so a
// hostile text can neither overflow the stack here nor in the code that walks the value.
std::expected<Json, std::string> parse_json_value(std::string_view text, int max_depth = json_max_depth);

// A generic value; a repeated key keeps its last value.
Json node_to_json(const JsonNode& node);

// How errors name a value, in the words of lib/failure_words: "số nguyên `5`",
// "số thực `12.0`", "chuỗi \"x\"", "danh sách", "đối tượng", ...
std::string describe_json_node(const JsonNode& node);

}  // namespace kalemo
