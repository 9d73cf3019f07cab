#pragma once
// JSON values that cross the command boundary.

#include <nlohmann/json.hpp>
#include <string>

namespace kalemo {

// Insertion-ordered, so values built by hand keep the order their fields were added.
using Json = nlohmann::ordered_json;

// A JSON text ready to hand to the page. Record writers produce text directly
// (shortest float forms, fixed field order); generic values are dumped.
struct JsonText {
    std::string text;

    JsonText() : text("null") {}
    JsonText(const Json& value) : text(value.dump()) {}  // NOLINT: implicit on purpose
    static JsonText raw(std::string text) {
        JsonText t;
        t.text = std::move(text);
        return t;
    }
    static JsonText null() { return {}; }
};

}  // namespace kalemo
