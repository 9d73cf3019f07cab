/*
 * Builds the start-up context from the embedded asset table: the version is split into its three
 * numbers first, then the table is searched for the entry page, and the first check to fail
 * supplies the error text.
 */
#include "app/app_context.hpp"

#include <charconv>
#include <string_view>

#include "config/app_config.hpp"

namespace kalemo::app {

namespace {

bool parse_version(std::string_view text, AppContext& out) {
    int* parts[] = {&out.version_major, &out.version_minor, &out.version_patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return false;
        auto piece = text.substr(0, dot);
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
        if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return false;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return true;
}

}  // namespace

std::expected<AppContext, std::string> build_app_context(shell::AssetTable page) {
    AppContext context{page};
    if (!parse_version(config::version, context)) return std::unexpected("the version does not parse");
    bool has_entry = false;
    for (std::size_t i = 0; i < page.count; ++i)
        if (std::string_view(page.assets[i].path) == "/index.html") has_entry = true;
    if (!has_entry) return std::unexpected("the embedded page has no /index.html");
    return context;
}

}  // namespace kalemo::app
