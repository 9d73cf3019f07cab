#pragma once
// Reading the arguments of the page's framework operations, where a missing or mistyped
// value means the operation's default (an empty text, false).

#include <string>

#include "lib/json.hpp"

namespace kalemo::shell {

inline std::string string_arg(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool bool_arg(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace kalemo::shell
