#pragma once
// The one codec every record uses. A record type describes its fields once,
// in order, in a `RecordFields<R>` specialisation:
//
//   template <> struct RecordFields<KFile> {
//       static constexpr std::string_view name = "KFile";
//       static constexpr auto fields = std::tuple{
//           field("path", &KFile::path), field("size", &KFile::size, Read::defaulted), ...};
//   };
//
// and gets from it a writer (every key, in that order) and a strict reader
// (object or array form, unknown keys skipped, repeated fields refused, the
// first missing required field reported). A record with a member `extra` of
// type `JsonExtras` keeps unknown top-level keys there and writes them back
// after its fields; such records have no array form.
//
// Value kinds follow the member's type: std::string (string), std::uint32_t
// (u32), std::uint64_t (u64), float (f32), double (f64), bool, Json (any value),
// StringMap, std::vector<T> ([T]), std::optional<T> (T or null), another record.

#include <cmath>
#include <charconv>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "lib/failure_words.hpp"
#include "lib/json.hpp"
#include "lib/json_reader.hpp"
#include "lib/json_writer.hpp"

namespace kalemo {

// Written with keys in ascending byte order.
using StringMap = std::map<std::string, std::string>;
// Unknown top-level keys a record keeps, in ascending byte order of their keys.
using JsonExtras = std::map<std::string, Json>;

enum class Read {
    required,            // absent: the read fails
    defaulted,           // absent: the member's initial value; null refused
    nullable,            // absent or null: no value; the array form still needs the element
    nullable_defaulted,  // absent or null: no value, in the array form too
};

template <class R, class T>
struct Field {
    std::string_view key;
    T R::*member;
    Read read;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member, Read read = Read::required) {
    return {key, member, read};
}

template <class R>
struct RecordFields;  // specialised per record

template <class R>
concept Record = requires {
    RecordFields<R>::fields;
    RecordFields<R>::name;
};

template <class R>
concept KeepsExtras = Record<R> && requires(R r) {
    { r.extra } -> std::same_as<JsonExtras&>;
};

namespace codec {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// ---- writing ----

template <class T>
void write_value(JsonWriter& w, const T& value);

template <Record R>
void write_fields(JsonWriter& w, const R& record) {
    std::apply([&](const auto&... f) { (write_value(w.key(f.key), record.*(f.member)), ...); },
               RecordFields<R>::fields);
    if constexpr (KeepsExtras<R>)
        for (const auto& [key, value] : record.extra) w.key(key).json(value);
}

template <class T>
void write_value(JsonWriter& w, const T& value) {
    if constexpr (std::is_same_v<T, std::string>)
        w.string(value);
    else if constexpr (std::is_same_v<T, bool>)
        w.boolean(value);
    else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>)
        w.u64(value);
    else if constexpr (std::is_same_v<T, float>)
        w.f32(value);
    else if constexpr (std::is_same_v<T, double>)
        w.f64(value);
    else if constexpr (std::is_same_v<T, Json>)
        w.json(value);
    else if constexpr (std::is_same_v<T, StringMap>) {
        w.begin_object();
        for (const auto& [key, text] : value) w.key(key).string(text);
        w.end_object();
    } else if constexpr (is_optional<T>::value) {
        if (value)
            write_value(w, *value);
        else
            w.null();
    } else if constexpr (is_vector<T>::value) {
        w.begin_array();
        for (const auto& item : value) write_value(w, item);
        w.end_array();
    } else {
        static_assert(Record<T>, "no JSON kind for this member type");
        w.begin_object();
        write_fields(w, value);
        w.end_object();
    }
}

// ---- reading ----

using Error = std::string;

inline Error invalid_type(const JsonNode& node, std::string_view expected) {
    return wrong_type(describe_json_node(node), expected);
}

template <std::unsigned_integral U>
std::expected<void, Error> read_unsigned(const JsonNode& node, U& out, std::string_view kind) {
    if (node.type == JsonNode::Type::unsigned_integer) {
        if (node.unsigned_value > std::numeric_limits<U>::max())
            return std::unexpected(wrong_value(describe_json_node(node), kind));
        out = static_cast<U>(node.unsigned_value);
        return {};
    }
    if (node.type == JsonNode::Type::negative_integer)
        return std::unexpected(wrong_value(describe_json_node(node), kind));
    return std::unexpected(invalid_type(node, kind));
}

template <class T>
std::expected<void, Error> read_value(const JsonNode& node, T& out);

template <Record R>
std::expected<R, Error> read_record_node(const JsonNode& node);

template <class T>
std::expected<void, Error> read_value(const JsonNode& node, T& out) {
    using Type = JsonNode::Type;
    if constexpr (std::is_same_v<T, std::string>) {
        if (node.type != Type::string) return std::unexpected(invalid_type(node, expected_kind::text));
        out = node.text;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (node.type != Type::boolean) return std::unexpected(invalid_type(node, expected_kind::boolean));
        out = node.boolean;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return read_unsigned(node, out, expected_kind::u32);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return read_unsigned(node, out, expected_kind::u64);
    } else if constexpr (std::is_same_v<T, float>) {
        switch (node.type) {
            case Type::unsigned_integer: out = static_cast<float>(node.unsigned_value); break;
            case Type::negative_integer: out = static_cast<float>(node.integer_value); break;
            case Type::floating: {
                // Round once, from the decimal text, to the nearest float.
                float value = 0;
                auto result = std::from_chars(node.text.data(), node.text.data() + node.text.size(), value);
                if (node.text.empty() || result.ec != std::errc() || !std::isfinite(value))
                    value = static_cast<float>(node.float_value);
                out = value;
                break;
            }
            default: return std::unexpected(invalid_type(node, expected_kind::number));
        }
    } else if constexpr (std::is_same_v<T, double>) {
        switch (node.type) {
            case Type::unsigned_integer: out = static_cast<double>(node.unsigned_value); break;
            case Type::negative_integer: out = static_cast<double>(node.integer_value); break;
            case Type::floating: out = node.float_value; break;
            default: return std::unexpected(invalid_type(node, expected_kind::number));
        }
    } else if constexpr (std::is_same_v<T, Json>) {
        out = node_to_json(node);
    } else if constexpr (std::is_same_v<T, StringMap>) {
        if (node.type != Type::object) return std::unexpected(invalid_type(node, expected_kind::map));
        out.clear();
        for (const auto& [key, value] : node.members) {
            if (value.type != Type::string) return std::unexpected(invalid_type(value, expected_kind::text));
            out[key] = value.text;
        }
    } else if constexpr (is_optional<T>::value) {
        if (node.is_null()) {
            out.reset();
        } else {
            typename T::value_type value{};
            auto r = read_value(node, value);
            if (!r) return r;
            out = std::move(value);
        }
    } else if constexpr (is_vector<T>::value) {
        if (node.type != Type::array) return std::unexpected(invalid_type(node, expected_kind::sequence));
        out.clear();
        out.reserve(node.items.size());
        for (const auto& item : node.items) {
            typename T::value_type value{};
            auto r = read_value(item, value);
            if (!r) return r;
            out.push_back(std::move(value));
        }
    } else {
        static_assert(Record<T>, "no JSON kind for this member type");
        auto record = read_record_node<T>(node);
        if (!record) return std::unexpected(std::move(record.error()));
        out = std::move(*record);
    }
    return {};
}

template <Record R>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<R>::fields)>>;

template <Record R>
std::expected<R, Error> read_object(const JsonNode& node) {
    constexpr std::size_t count = field_count<R>;
    R record{};
    bool seen[count] = {};
    for (const auto& member : node.members) {
        const std::string& key = member.first;  // plain references: lambdas capture them
        const JsonNode& value = member.second;
        bool known = false;
        std::expected<void, Error> result;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (([&] {
                     if (!known && f.key == key) {
                         known = true;
                         if (seen[index])
                             result = std::unexpected(repeated_field(f.key));
                         else {
                             seen[index] = true;
                             result = read_value(value, record.*(f.member));
                         }
                     }
                     ++index;
                 }()),
                 ...);
            },
            RecordFields<R>::fields);
        if (!result) return std::unexpected(std::move(result.error()));
        if constexpr (KeepsExtras<R>)
            if (!known) record.extra.insert_or_assign(key, node_to_json(value));
    }
    // The first absent required field, in field order.
    std::optional<std::string_view> missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            ((!missing && !seen[index] && f.read == Read::required ? (missing = f.key, 0) : 0, ++index), ...);
        },
        RecordFields<R>::fields);
    if (missing) return std::unexpected(missing_field(*missing));
    return record;
}

template <Record R>
std::expected<R, Error> read_array_form(const JsonNode& node) {
    constexpr std::size_t count = field_count<R>;
    const std::string_view name = RecordFields<R>::name;
    if (node.items.size() > count) return std::unexpected(wrong_length(node.items.size(), fewer_fields(name, count)));
    R record{};
    std::expected<void, Error> result;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (([&] {
                 if (!result) return;
                 if (index < node.items.size()) {
                     result = read_value(node.items[index], record.*(f.member));
                 } else if (f.read != Read::defaulted && f.read != Read::nullable_defaulted) {
                     result = std::unexpected(wrong_length(node.items.size(), record_items(name, count)));
                 }
                 ++index;
             }()),
             ...);
        },
        RecordFields<R>::fields);
    if (!result) return std::unexpected(std::move(result.error()));
    return record;
}

template <Record R>
std::expected<R, Error> read_record_node(const JsonNode& node) {
    if (node.is_object()) return read_object<R>(node);
    if constexpr (!KeepsExtras<R>)
        if (node.is_array()) return read_array_form<R>(node);
    return std::unexpected(invalid_type(node, expected_record(RecordFields<R>::name)));
}

}  // namespace codec

// ---- the record API ----

// The compact JSON text of a record, or of a list of records.
template <class R>
std::string to_json(const R& value) {
    JsonWriter w;
    codec::write_value(w, value);
    return w.take();
}

template <class R>
JsonText to_json_text(const R& value) {
    return JsonText::raw(to_json(value));
}

// Reads a record from a parsed value (a command argument).
template <Record R>
std::expected<R, std::string> read_record(const JsonNode& node) {
    return codec::read_record_node<R>(node);
}

template <Record R>
std::expected<R, std::string> read_record(const Json& value) {
    auto node = node_from_json(value);
    if (!node) return std::unexpected(std::move(node.error()));
    return codec::read_record_node<R>(*node);
}

// Reads a record from the whole text of a file or response.
template <Record R>
std::expected<R, std::string> parse_record(std::string_view text) {
    auto node = parse_json_node(text);
    if (!node) return std::unexpected(std::move(node.error()));
    return codec::read_record_node<R>(*node);
}

}  // namespace kalemo
