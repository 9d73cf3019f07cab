#pragma once
// JSON values that cross the command boundary.

#include <nlohmann/json.hpp>
#include <string>

// The JSON types' members are compiled once, in json_instances.cpp, rather than again in each
// of the hundred files that include this one.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::basic_json<>;

namespace kalemo {

// Insertion-ordered, so values built by hand keep the order their fields were added.
using Json = nlohmann::ordered_json;

// Compact text of a generic value that never throws: a string that is not
// valid UTF-8 (a file name from a native dialog, a server's text) gets U+FFFD
// in place of its bad bytes, so answers built from outside data always go out.
// Every value that crosses to the page or the network is written by this.
inline std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
inline std::string dump_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON text ready to hand to the page. Record writers produce text directly
// (shortest float forms, fixed field order); generic values are dumped.
struct JsonText {
    std::string text;

    JsonText() : text("null") {}
    JsonText(const Json& value) : text(dump_json(value)) {}  // NOLINT: implicit on purpose
    static JsonText raw(std::string text) {
        JsonText t;
        t.text = std::move(text);
        return t;
    }
    static JsonText null() { return {}; }
};

}  // namespace kalemo
