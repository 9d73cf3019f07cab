#pragma once
// Compact JSON text for records: keys in the order the caller writes them,
// shortest round-trip floats, `null` for non-finite numbers; and the pretty
// form of generic values (layout template files).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace kalemo {

// Shortest decimal text that reads back to the same value, "1.0" for whole
// numbers, an exponent only far from 1 ("1e-7", "1.5e20"); "null" when not finite.
// The float overload gives the 32-bit value's own shortest form (0.1f -> "0.1").
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);
std::string shortest_text(double value);
std::string shortest_text(float value);

// A JSON string literal. Invalid UTF-8 (which no valid record holds) is written
// as U+FFFD so the output is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

// A generic value, compact, object keys in ascending byte order, integers as
// integers and other numbers in the shortest f64 form.
void append_json_value(std::string& out, const Json& value);

// Two-space indented form with sorted keys; no line break after the last brace.
std::string write_pretty_json(const Json& value);

// Streams one compact JSON text; commas and colons are placed by the writer.
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& u64(std::uint64_t value);
    JsonWriter& f64(double value);
    JsonWriter& f32(float value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    JsonWriter& json(const Json& value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    std::string out_;
    std::vector<bool> has_member_;  // per open container
    bool after_key_ = false;
};

}  // namespace kalemo
