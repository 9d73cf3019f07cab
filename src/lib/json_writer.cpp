/*
 * Writes compact and indented JSON by appending to a string, with floating numbers in their
 * shortest form that reads back to the same value. Generic values are walked recursively, with
 * object keys sorted although Json keeps insertion order, and leaves go through append_scalar.
 * JsonWriter is the streaming way: its calls append at once, and before_value decides from the
 * open containers and the last key whether a comma is due. Both ways share the same string and
 * number functions, so their output has the same forms.
 */
#include "lib/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "lib/names.hpp"

namespace kalemo {

namespace {

// Lays out the shortest digits from to_chars's scientific form
// ("d.dddde±XX") the way JavaScript readers and people expect.
template <class F>
void append_shortest_impl(std::string& out, F value) {
    // JSON has no infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Ample room: the shortest scientific form of a double takes at most 24 characters, so
    // to_chars does not fail here.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view s(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // The sign is handled on the text, not by comparing with zero, so -0.0 keeps its minus.
    if (!s.empty() && s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    auto e = s.find('e');
    // The significant digits without their point: 1.2345e+02 gives "12345" with exponent 2.
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    std::string_view exponent_text = s.substr(e + 1);
    bool negative_exponent = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);  // to_chars always writes a sign
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent) exponent = -exponent;

    const int length = static_cast<int>(digits.size());
    // Says where the point falls in `digits`: 123456.789 has the digits 123456789 and exponent 5,
    // so point is 6. Zero or less means the number is below 1.
    const int point = exponent + 1;  // digits before the decimal point
    // Whole numbers. 100 has the single digit 1 and point 3, so two zeros are added, and ".0"
    // marks it as floating. 1e15 has point 16 and is the last power of ten written out.
    if (length <= point && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (0 < point && point <= 16) {
        // The point falls inside the digits: 123456789 with point 6 is split into 123456.789.
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    } else if (-5 < point && point <= 0) {
        // Small numbers in plain form: 0.0001 has point -3, which gives three zeros before the 1.
        // 1e-5 is the smallest power of ten still written this way; 1e-6 has point -5 and goes to
        // the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // One digit before the point and no plus sign in the exponent: 1.5e+20 has the digits 15
        // and point 21, and becomes 1.5e20. A single digit gets no point, as in 1e16.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
}

// Expects valid UTF-8. Bytes of multi-byte characters are 0x80 or above, so none is taken for a
// quote, backslash or control character, and they are copied as they are.
void append_escaped_valid(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // pass the c < 0x20 test.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t valid_sequence_length(std::string_view s) {
    // Tries the shortest prefix first, so a hit is exactly one character: for é (C3 A9), C3 alone
    // fails and the pair matches at length 2.
    for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len)
        if (is_valid_utf8(s.substr(0, len))) return len;
    return 0;
}

// Sorts pointers, so no member is copied. They point into `object`, which must stay alive and
// unchanged while they are used. Keys compare byte by byte, which puts "Z" before "a".
std::vector<const std::pair<const std::string, Json>*> sorted_members(const Json& object) {
    std::vector<const std::pair<const std::string, Json>*> members;
    for (const auto& member : object.get_ref<const Json::object_t&>()) members.push_back(&member);
    std::ranges::sort(members, [](auto* a, auto* b) { return a->first < b->first; });
    return members;
}

// For leaves alone: callers handle objects and arrays first, as the default case would write them
// as null.
void append_scalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case Json::value_t::number_float: append_shortest(out, value.get<double>()); break;
        case Json::value_t::string: append_json_string(out, value.get_ref<const std::string&>()); break;
        default: out += "null"; break;  // binary and discarded values have no JSON form
    }
}

void append_pretty(std::string& out, const Json& value, int depth) {
    // Called before each member or item and before the closing bracket. The text therefore never
    // ends in a line break, and an empty container, returned early, has none inside.
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto* member : sorted_members(value)) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            append_json_string(out, member->first);
            out += ": ";
            // `depth` is the level of the line the container opens on; its members sit one deeper
            // and its closing bracket returns to it.
            append_pretty(out, member->second, depth + 1);
        }
        newline(depth);
        out += '}';
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            append_pretty(out, item, depth + 1);
        }
        newline(depth);
        out += ']';
    } else {
        append_scalar(out, value);
    }
}

}  // namespace

void append_shortest(std::string& out, double value) { append_shortest_impl(out, value); }
// A separate overload, so that to_chars finds the shortest digits for a float: 1.1f gives 1.1,
// where its double value would need many more.
void append_shortest(std::string& out, float value) { append_shortest_impl(out, value); }

std::string shortest_text(double value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

std::string shortest_text(float value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

// Text that is valid as a whole, the usual case, is escaped in one pass. Otherwise it is taken
// character by character, so one bad byte does not cost the good text around it.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    if (is_valid_utf8(text)) {
        append_escaped_valid(out, text);
    } else {
        while (!text.empty()) {
            // ASCII is a complete character by itself and skips the search.
            std::size_t len = static_cast<unsigned char>(text[0]) < 0x80 ? 1 : valid_sequence_length(text);
            if (len == 0) {
                // U+FFFD in UTF-8. One is written for each bad byte: a sequence cut short after E2
                // 82 gives two.
                out += "\xEF\xBF\xBD";
                text.remove_prefix(1);
            } else {
                append_escaped_valid(out, text.substr(0, len));
                text.remove_prefix(len);
            }
        }
    }
    out += '"';
}

// Recurses once per nesting level and sets no limit of its own, so the depth of `value` has to be
// bounded by whoever built it.
void append_json_value(std::string& out, const Json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto* member : sorted_members(value)) {
            if (!first) out += ',';
            first = false;
            append_json_string(out, member->first);
            out += ':';
            append_json_value(out, member->second);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            append_json_value(out, item);
        }
        out += ']';
    } else {
        append_scalar(out, value);
    }
}

std::string write_pretty_json(const Json& value) {
    std::string out;
    append_pretty(out, value, 0);
    return out;
}

// Runs before a key or value is written. In an array with one item it adds a comma and leaves the
// flag true; for the first item it just sets the flag. With no container open it writes nothing.
void JsonWriter::before_value() {
    // The key has already taken the comma for this member, so its value must not add another.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_member_.empty()) {
        if (has_member_.back()) out_ += ',';
        has_member_.back() = true;
    }
}

JsonWriter& JsonWriter::begin_object() {
    // Comes before the push: the new container counts as a value of its parent, whose flag is the
    // one to update.
    before_value();
    out_ += '{';
    has_member_.push_back(false);
    return *this;
}

// Needs a matching begin_object, as the container's flag is popped without a check. The parent's
// flag was set at the opening, so the next value there gets its comma.
JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    has_member_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_member_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    has_member_.pop_back();
    return *this;
}

// Valid directly inside an object, and must be followed by exactly one value or container, which
// clears after_key_.
JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::f64(double value) {
    before_value();
    append_shortest(out_, value);
    return *this;
}

// Passes the float on unwidened, so 0.1f is written as 0.1.
JsonWriter& JsonWriter::f32(float value) {
    before_value();
    append_shortest(out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

// Embeds a whole value as one member or item. Its inner commas come from append_json_value and
// leave has_member_ alone; its object keys come out sorted, unlike those written through key,
// which keep the order of the calls.
JsonWriter& JsonWriter::json(const Json& value) {
    before_value();
    append_json_value(out_, value);
    return *this;
}

}  // namespace kalemo
