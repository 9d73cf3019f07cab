/*
 * Answers the page's question about a drop with the file paths it may use. Each prefixed message
 * yields one event carrying the same id, even when no path remains, so the page is not left
 * waiting. Files in the temporary folder are first copied into the staging folder; others are
 * passed on by their own path.
 */
#include "dropfiles/bridge.hpp"

#include <memory>

#include "dropfiles/staging.hpp"
#include "lib/files.hpp"
#include "lib/page_paths.hpp"

namespace fs = std::filesystem;

namespace kalemo::dropfiles {

namespace {

// A file of the temporary folder may vanish once the drag source is done with it.
std::optional<std::string> staged_copy(const std::string& path) {
    auto dir = ensure_staging_dir();
    if (!dir) return std::nullopt;
    auto bytes = read_file_bytes(path, read_limit::photo);
    if (!bytes) return std::nullopt;
    auto staged = stage_bytes(*dir, fs::path(path).filename().string(), *bytes);
    if (!staged) return std::nullopt;
    return staged->string();
}

}  // namespace

void answer_drop_message(std::string_view message, const std::vector<std::string>& latest_paths,
                         const std::function<void(std::string_view, JsonText)>& emit) {
    if (!message.starts_with(drop_message_prefix)) return;
    std::string id(message.substr(drop_message_prefix.size()));
    Json paths = Json::array();
    for (const auto& path : latest_paths) {
        // A path that cannot be given to the page as text is left out; JSON strings have to be
        // UTF-8.
        if (path.empty() || !page_path_text(path)) continue;
        if (is_in_temp_dir(path)) {
            if (auto copy = staged_copy(path)) paths.push_back(*copy);
            continue;
        }
        paths.push_back(path);
    }
    emit("dropped-paths", Json{{"id", id}, {"paths", std::move(paths)}});
}

void install_drop_bridge(DropBridgeHost host) {
    if (!host.on_page_message || !host.latest_drop_paths || !host.emit) return;
    // The handler outlives this call, so it shares ownership of the host's functions.
    auto shared = std::make_shared<DropBridgeHost>(std::move(host));
    shared->on_page_message([shared](std::string_view message) {
        answer_drop_message(message, shared->latest_drop_paths(), shared->emit);
    });
}

}  // namespace kalemo::dropfiles
