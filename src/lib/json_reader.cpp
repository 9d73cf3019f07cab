/*
 * Turns JSON text or ready Json values into JsonNode trees, and back, with one nesting limit and
 * one error text for it. For text, nlohmann-json's SAX parser calls TreeBuilder event by event,
 * and a callback that returns false stops the parse with its reason left in `error`. Ready values
 * go through convert, which recurses but counts its depth. Both routes give integers the same
 * form: zero and above is unsigned, below zero is negative. parse_json_value builds a generic Json
 * instead and enforces the limit through a parser callback.
 */
#include "lib/json_reader.hpp"

#include <fmt/format.h>

#include "lib/failure_words.hpp"
#include "lib/json_writer.hpp"
#include "lib/message_text.hpp"

namespace kalemo {

namespace {

// Shared by the three ways in, so that callers see the same text whichever one refuses the
// nesting.
constexpr std::string_view depth_error = nested_too_deep;

// Builds a JsonNode tree from SAX events without recursion. Pointers on the
// stack stay valid: a container only grows while it is the innermost one.
class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    // Receives the outermost value, and is complete only once the parse has succeeded.
    JsonNode root;
    // Set before a callback returns false; parse_json_node hands it to its caller.
    std::string error;

    bool null() { return add(JsonNode{}) != nullptr; }
    bool boolean(bool value) {
        JsonNode n;
        n.type = JsonNode::Type::boolean;
        n.boolean = value;
        return add(std::move(n)) != nullptr;
    }
    // The parser sends numbers written with a minus sign here. That includes -0, which arrives as
    // 0 and is therefore stored as unsigned, so a negative_integer node is always below zero.
    bool number_integer(number_integer_t value) {
        JsonNode n;
        if (value >= 0) {
            n.type = JsonNode::Type::unsigned_integer;
            n.unsigned_value = static_cast<std::uint64_t>(value);
        } else {
            n.type = JsonNode::Type::negative_integer;
            n.integer_value = value;
        }
        return add(std::move(n)) != nullptr;
    }
    bool number_unsigned(number_unsigned_t value) {
        JsonNode n;
        n.type = JsonNode::Type::unsigned_integer;
        n.unsigned_value = value;
        return add(std::move(n)) != nullptr;
    }
    // Integers too large for 64 bits also arrive here, since the parser falls back to double for
    // them; `text` still has all their digits.
    bool number_float(number_float_t value, const string_t& text) {
        JsonNode n;
        n.type = JsonNode::Type::floating;
        n.float_value = value;
        n.text = text;
        return add(std::move(n)) != nullptr;
    }
    bool string(string_t& value) {
        JsonNode n;
        n.type = JsonNode::Type::string;
        n.text = std::move(value);
        return add(std::move(n)) != nullptr;
    }
    bool binary(binary_t&) {
        error = "binary values are not JSON";
        return false;
    }
    // The size is ignored: JSON text does not announce how many members follow.
    bool start_object(std::size_t) { return open(JsonNode::Type::object); }
    // Held until the value's own event, when add joins the two into a member.
    bool key(string_t& name) {
        pending_key_ = std::move(name);
        return true;
    }
    // The container is already in its parent, so closing it just makes the parent innermost again.
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(JsonNode::Type::array); }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // Drop the "[json.exception.parse_error.101] " prefix: the page sees the rest.
        std::string_view what = ex.what();
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string_view::npos)
            what.remove_prefix(close + 2);
        // Copied, because `what` points into the exception, which does not outlive the call.
        error = std::string(what);
        return false;
    }

private:
    // Puts a node where the parse stands: at the root when no container is open, else at the end
    // of the innermost one, under the pending key if that is an object. The returned pointer is
    // never null, and open stores it for the containers.
    JsonNode* add(JsonNode node) {
        if (stack_.empty()) {
            root = std::move(node);
            return &root;
        }
        JsonNode* parent = stack_.back();
        if (parent->type == JsonNode::Type::array) {
            // Growing the vector may move earlier siblings, but those are closed and no longer on
            // the stack, so no stored pointer is left dangling.
            parent->items.push_back(std::move(node));
            return &parent->items.back();
        }
        parent->members.push_back({std::move(pending_key_), std::move(node)});
        // A moved-from string has no defined content, so it is emptied before the next key.
        pending_key_.clear();
        return &parent->members.back().second;
    }

    bool open(JsonNode::Type type) {
        // Checked before the node is added: with 127 containers open the next is refused, and the
        // tree never exceeds the limit.
        if (static_cast<int>(stack_.size()) >= json_max_depth) {
            error = std::string(depth_error);
            return false;
        }
        JsonNode n;
        n.type = type;
        stack_.push_back(add(std::move(n)));
        return true;
    }

    // The open containers, outermost first. The pointers lead into `root` and own nothing.
    std::vector<JsonNode*> stack_;
    std::string pending_key_;
};

// `depth` counts the containers around `value`, 0 for the outermost. The first error found in a
// child is passed up unchanged, and the partly built node is dropped.
std::expected<JsonNode, std::string> convert(const Json& value, int depth) {
    JsonNode n;
    switch (value.type()) {
        case Json::value_t::null: break;
        case Json::value_t::boolean:
            n.type = JsonNode::Type::boolean;
            n.boolean = value.get<bool>();
            break;
        case Json::value_t::number_unsigned:
            n.type = JsonNode::Type::unsigned_integer;
            n.unsigned_value = value.get<std::uint64_t>();
            break;
        case Json::value_t::number_integer: {
            // A Json built from a signed int has this type even when it is 5, so the sign of the
            // value decides, as in TreeBuilder::number_integer.
            auto v = value.get<std::int64_t>();
            if (v >= 0) {
                n.type = JsonNode::Type::unsigned_integer;
                n.unsigned_value = static_cast<std::uint64_t>(v);
            } else {
                n.type = JsonNode::Type::negative_integer;
                n.integer_value = v;
            }
            break;
        }
        case Json::value_t::number_float:
            n.type = JsonNode::Type::floating;
            // `text` stays empty here, since a value already parsed no longer has its written
            // form. Readers of a floating node's text must allow for that.
            n.float_value = value.get<double>();
            break;
        case Json::value_t::string:
            n.type = JsonNode::Type::string;
            n.text = value.get<std::string>();
            break;
        case Json::value_t::array:
        case Json::value_t::object: {
            // Depth 126 is the 127th level and passes; depth 127 is refused. Scalars inside the
            // deepest container are not counted, and the recursion is bounded by the same test.
            if (depth >= json_max_depth) return std::unexpected(std::string(depth_error));
            if (value.is_array()) {
                n.type = JsonNode::Type::array;
                for (const auto& item : value) {
                    auto child = convert(item, depth + 1);
                    if (!child) return child;
                    n.items.push_back(std::move(*child));
                }
            } else {
                n.type = JsonNode::Type::object;
                for (const auto& [key, item] : value.items()) {
                    auto child = convert(item, depth + 1);
                    if (!child) return child;
                    n.members.push_back({key, std::move(*child)});
                }
            }
            break;
        }
        default: return std::unexpected(std::string("binary values are not JSON"));
    }
    return n;
}

}  // namespace

std::expected<JsonNode, std::string> parse_json_node(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    try {
        // The final `true` is strict mode, which makes anything but whitespace after the value an
        // error.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        // The SAX parser reports through parse_error; this guards allocation failures.
        return std::unexpected(std::string(ex.what()));
    }
    if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
    // The move is needed because a member of a local is not moved from on return by itself;
    // without it the whole tree would be copied.
    return std::move(builder.root);
}

std::expected<JsonNode, std::string> node_from_json(const Json& value) { return convert(value, 0); }

std::expected<Json, std::string> parse_json_value(std::string_view text, int max_depth) {
    bool too_deep = false;
    // nlohmann-json's parser keeps its own stack; a container refused here is skipped, with
    // everything inside it, without being built.
    auto limit = [&](int depth, Json::parse_event_t event, Json&) {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost container arrives with depth 0, so max_depth = 1 lets it in and refuses
        // one inside it. Once set, the flag makes all later events return false, and nothing more
        // is kept.
        if (opens && depth >= max_depth) too_deep = true;
        return !too_deep;
    };
    Json value;
    try {
        // The `false` turns off parse exceptions: malformed text gives a discarded value, tested
        // below, and the catch is left for other failures.
        value = Json::parse(text.begin(), text.end(), limit, false);
    } catch (const std::exception& ex) {
        return std::unexpected(std::string(ex.what()));
    }
    // Tested before is_discarded, as refusing a container can itself leave a discarded value,
    // which would then be reported as invalid JSON.
    if (too_deep) return std::unexpected(std::string(depth_error));
    if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
    return value;
}

Json node_to_json(const JsonNode& node) {
    switch (node.type) {
        case JsonNode::Type::null: return nullptr;
        case JsonNode::Type::boolean: return node.boolean;
        case JsonNode::Type::unsigned_integer: return node.unsigned_value;
        case JsonNode::Type::negative_integer: return node.integer_value;
        case JsonNode::Type::floating: return node.float_value;
        case JsonNode::Type::string: return node.text;
        case JsonNode::Type::array: {
            Json out = Json::array();
            for (const auto& item : node.items) out.push_back(node_to_json(item));
            return out;
        }
        case JsonNode::Type::object: {
            Json out = Json::object();
            // Assigning by key lets a later repeat overwrite the value but keep the first one's
            // place: a:1, b:2, a:3 becomes a:3, b:2.
            for (const auto& [key, item] : node.members) out[key] = node_to_json(item);
            return out;
        }
    }
    return nullptr;
}

std::string describe_json_node(const JsonNode& node) {
    switch (node.type) {
        case JsonNode::Type::null: return describe_value(ValueKind::null);
        case JsonNode::Type::boolean: return describe_value(ValueKind::boolean, node.boolean ? "true" : "false");
        case JsonNode::Type::unsigned_integer:
            return describe_value(ValueKind::integer, fmt::format("{}", node.unsigned_value));
        case JsonNode::Type::negative_integer:
            return describe_value(ValueKind::integer, fmt::format("{}", node.integer_value));
        // Formats the double, not the text as written, so 1.50 is named as 1.5.
        case JsonNode::Type::floating: return describe_value(ValueKind::floating, shortest_text(node.float_value));
        case JsonNode::Type::string: {
            std::string quoted;
            // Clipped before it is quoted, so the cut cannot fall inside an escape or take away
            // the closing quote.
            append_json_string(quoted, clip_for_message(node.text));
            return describe_value(ValueKind::text, quoted);
        }
        case JsonNode::Type::array: return describe_value(ValueKind::sequence);
        case JsonNode::Type::object: return describe_value(ValueKind::map);
    }
    return describe_value(ValueKind::null);
}

}  // namespace kalemo
