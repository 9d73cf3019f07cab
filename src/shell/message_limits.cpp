#include "shell/message_limits.hpp"

#include <array>
#include <utility>

#include "lib/command_list.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"

namespace kalemo::shell {

namespace {

constexpr std::uint64_t mib = read_limit::mib;
constexpr std::uint64_t room_for_other_arguments = mib;
constexpr std::uint64_t base64_of(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

constexpr auto large = std::to_array<std::pair<std::string_view, std::uint64_t>>({
    // An album the program could not open again is not saved either.
    {"save_project", read_limit::project + room_for_other_arguments},
    // A design's JSON inflates to at most 256 MiB in its container; its thumbnail is small.
    {"write_design_file", read_limit::project + base64_of(read_limit::record) + room_for_other_arguments},
    {"write_user_element", base64_of(read_limit::layout) + room_for_other_arguments},
});

// Lists of paths for an import of tens of thousands of photos fit many times over.
constexpr std::uint64_t other_commands = 16 * mib;

}  // namespace

std::span<const std::pair<std::string_view, std::uint64_t>> page_message_large_commands() { return large; }

const std::string& page_message_argument_limits() {
    static const std::string limits = [] {
        Json all = Json::object();
        for (const CommandSpec& spec : command_list()) {
            Json of_command = Json::object();
            for (const ArgKey& key : spec.args) {
                switch (key.type) {
                    case ArgType::text:
                    case ArgType::path:
                    case ArgType::texts:
                    case ArgType::paths:
                    case ArgType::path_pairs: of_command[std::string(key.key)] = short_text_max_bytes; break;
                    case ArgType::name: of_command[std::string(key.key)] = name_max_bytes; break;
                    case ArgType::long_text: of_command[std::string(key.key)] = key.max_bytes; break;
                    default: break;  // numbers, channels and records: held by the message's own bounds
                }
            }
            if (!of_command.empty()) all[std::string(spec.name)] = std::move(of_command);
        }
        return all.dump();
    }();
    return limits;
}

std::uint64_t page_message_char_limit(std::string_view command) {
    for (const auto& [name, limit] : large)
        if (name == command) return limit;
    return other_commands;
}

}  // namespace kalemo::shell
