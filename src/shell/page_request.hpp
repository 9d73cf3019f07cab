#pragma once
// One message of the page's bridge, as its JSON text arrives: {cmd, args, key}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.hpp"

namespace kalemo::shell {

struct PageRequest {
    std::string name;
    Json args;        // an object unless the page sent another kind
    std::string key;  // the page load's bridge key, empty when the message has none
};

// Arguments may nest as deep as a record may (the message itself adds one level); deeper
// ones, and anything that is not such an object, are refused with a "Yêu cầu không hợp lệ"
// text, without recursion over the text or the value.
std::expected<PageRequest, std::string> read_page_request(std::string_view text);

// The upload id when `args` is what the bridge sends for a call too large for a message
// ({"__kfUploadedCall": id}, nothing else): the call's own text was posted as that upload.
std::optional<std::string> uploaded_call_id(const Json& args);

// A fresh random key for one web view's bridge: only the script injected into the top
// frame knows it, so messages from other frames can be told apart.
std::string new_bridge_key();

}  // namespace kalemo::shell
