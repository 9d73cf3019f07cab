/*
 * Turns the JSON text of a page message into a PageRequest or a refusal text, recognises calls
 * whose text was uploaded separately, and makes the random bridge key. Nothing here compares a
 * request's key; it is only passed on.
 */
#include "shell/page_request.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "lib/encoding.hpp"
#include "lib/failure_words.hpp"
#include "lib/json_reader.hpp"

namespace kalemo::shell {

namespace {

std::string text_member(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::expected<PageRequest, std::string> read_page_request(std::string_view text) {
    // The extra level is the message object itself, which wraps the arguments.
    auto message = parse_json_value(text, json_max_depth + 1);
    if (!message) {
        if (message.error() == nested_too_deep) return std::unexpected(std::string(call_words::too_deep));
        return std::unexpected(std::string(call_words::malformed));
    }
    auto cmd = message->find("cmd");
    // The order matters: cmd is dereferenced only after it is known to exist.
    if (!message->is_object() || cmd == message->end() || !cmd->is_string())
        return std::unexpected(std::string(call_words::malformed));
    PageRequest request;
    request.name = cmd->get<std::string>();
    request.key = text_member(*message, "key");
    auto args = message->find("args");
    // Only a missing args becomes an empty object; a null or an array is passed on as it came.
    request.args = args == message->end() ? Json::object() : std::move(*args);
    return request;
}

std::optional<std::string> uploaded_call_id(const Json& args) {
    // Exactly one member is required, so ordinary arguments that merely include this name are not
    // taken for an upload.
    if (!args.is_object() || args.size() != 1) return std::nullopt;
    auto it = args.find("__kfUploadedCall");
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string new_bridge_key() {
    std::array<unsigned char, 32> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A call may return fewer bytes than asked: after 20 of 32, the next asks for 12 at offset
        // 20.
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Without randomness there is no key worth the name: the program cannot start safely.
        if (n <= 0) throw std::runtime_error("no random bytes for the bridge key");
        got += static_cast<std::size_t>(n);
    }
    return hex(bytes);
}

}  // namespace kalemo::shell
