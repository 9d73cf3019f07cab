#pragma once
// The first look at a message from the page, taken on the main thread while it is still the
// page's value: whose it is, what shape, how deep and how large, all before a byte of it is
// copied. Only a message that passes is turned into JSON text.

#include <jsc/jsc.h>

#include <string>
#include <string_view>

#include "lib/failure_words.hpp"

namespace kalemo::shell {

enum class MessageVerdict {
    accepted,
    refused,    // not an object carrying this page load's key
    malformed,  // no command name, or a value JSON cannot carry (a function, a symbol)
    too_deep,   // arrays and objects nested beyond page_message_depth_limit
    too_large,  // beyond the command's page_message_char_limit or page_message_value_limit
};

inline constexpr const char* refused_message_text = call_words::refused;

// The page's text for a verdict other than accepted.
const char* verdict_text(MessageVerdict verdict);

// Walks the value without recursion and stops at the first bound passed, so its cost is
// bounded by the limits, not by the message.
MessageVerdict check_page_message(JSCValue* message, std::string_view key);

// A script expression: a function (message, key) answering null for a message that
// check_page_message would accept (a null key: any key that is a string; an undefined key:
// none needed), else the text of its verdict.
std::string page_message_check_script();

// A script for every frame of the handler's world, run before any other of it: WebKit copies
// a message in the page's process before the program sees it, and a message nested some ten
// thousand deep takes that process down there. In the top frame the handler then judges a
// message as check_page_message does (its key aside) before it is copied; in any other frame
// it refuses every message without copying it.
std::string page_message_guard_script();

}  // namespace kalemo::shell
