#pragma once
// The drop bridge: the page asks "kalemo-drop:<id>" after a drop and receives
// the event "dropped-paths" {id, paths} with the local paths of that drop.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.hpp"

namespace kalemo::dropfiles {

inline constexpr std::string_view drop_message_prefix = "kalemo-drop:";

struct DropBridgeHost {
    // Installs the handler of the page's messages.
    std::function<void(std::function<void(std::string_view)>)> on_page_message;
    // Paths of the files of the latest drop onto the window, each drop's handed out once.
    std::function<std::vector<std::string>()> latest_drop_paths;
    std::function<void(std::string_view event, JsonText payload)> emit;
};

// Answers one page message; messages without the prefix are ignored. Paths in
// the temporary folder are replaced by staged copies (dropped when that fails).
void answer_drop_message(std::string_view message, const std::vector<std::string>& latest_paths,
                         const std::function<void(std::string_view, JsonText)>& emit);

// Installs the bridge; a host without the message hook leaves it absent.
void install_drop_bridge(DropBridgeHost host);

}  // namespace kalemo::dropfiles
