/*
 * Works out where packs live on disk, what their release files are called, and which folders may
 * be written or removed. check_pack_folder is the one gate for paths: may_hold_pack and
 * delete_pack_cache both go through it and differ only in how they treat a folder that is absent.
 * The checks look at the disk at the moment of the call and hold nothing open. The link functions
 * only rework text and contact no server.
 */
#include "packsync/packs.hpp"

#include <system_error>

#include "lib/files.hpp"
#include "lib/message_text.hpp"
#include "lib/paths.hpp"
#include "lib/record_codec.hpp"
#include "lib/records.hpp"
#include "lib/settings_file.hpp"

namespace kalemo::packsync {

namespace fs = std::filesystem;

namespace {

// Spelled out as ASCII ranges because isalnum depends on the locale.
bool is_asset_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The byte length of the UTF-8 sequence starting at `at`; 1 for a byte that starts none.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t n = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 1;
    // Bytes from 0xF5 up also pass the 0xE0 test above and would count as three long.
    if (c >= 0xf5) n = 1;
    if (at + n > s.size()) return 1;
    // Only the continuation bits are checked, which is enough to find how many bytes one "-"
    // stands for.
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xc0) != 0x80) return 1;
    return n;
}

bool is_link(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// Absent is kept apart from refused: a sync may still create the folder, and a deletion has
// nothing left to do.
enum class Removal { refused, absent, removable };

// Whether `path` is a pack folder this command may remove: strictly below `packs`, reached
// without following any link (the packs folder included), and a real folder.
Removal check_pack_folder(const fs::path& path, const fs::path& packs) {
    if (!path.is_absolute()) return Removal::refused;
    // Checked on the path as given, since normalizing would hide it: "packs/a/../b" becomes
    // "packs/b", yet on disk "a" could be a link leading elsewhere.
    for (const auto& part : path)
        if (part == "." || part == "..") return Removal::refused;
    // The packs folder itself is refused, so no call can remove all packs at once.
    if (!is_within(path, packs) || path.lexically_normal() == packs.lexically_normal()) return Removal::refused;
    const fs::path relative = path.lexically_normal().lexically_relative(packs.lexically_normal());
    if (relative.empty()) return Removal::refused;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(packs, ec))) return Removal::absent;
    // The walk below starts under its root, so the packs folder needs its own link check.
    if (is_link(packs) || reaches_through_link(packs, relative)) return Removal::refused;
    auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return Removal::absent;
    return fs::is_directory(status) ? Removal::removable : Removal::refused;
}

}  // namespace

bool reaches_through_link(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    std::error_code ec;
    for (const auto& part : relative) {
        // A trailing slash gives an empty last part.
        if (part.empty()) continue;
        at /= part;
        auto status = fs::symlink_status(at, ec);
        if (fs::is_symlink(status)) return true;
        // Nothing can exist below a missing part, so no link can follow.
        if (!fs::exists(status)) return false;
    }
    return false;
}

bool may_hold_pack(const fs::path& dest, const fs::path& packs) {
    return check_pack_folder(dest, packs) != Removal::refused;
}

std::expected<std::string, std::string> release_download_base(std::string_view link) {
    std::string text(link);
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    // Spaces go before slashes, so "<base>/releases/tag/v1/ " still ends in the bare tag "v1".
    std::size_t lead = 0;
    while (lead < text.size() && space(text[lead])) ++lead;
    text.erase(0, lead);
    while (!text.empty() && text.back() == '/') text.pop_back();
    constexpr std::string_view tag_marker = "/releases/tag/";
    constexpr std::string_view download_marker = "/releases/download/";
    if (auto at = text.find(tag_marker); at != std::string::npos) {
        std::string base = text.substr(0, at);
        std::string tag = text.substr(at + tag_marker.size());
        // A link pasted twice over keeps its first tag: "v1/releases/tag/v2" is cut to "v1".
        if (auto again = tag.find(tag_marker); again != std::string::npos) tag.resize(again);
        // Without a tag the link names no release; it may still be a file link.
        if (!tag.empty()) return base + "/releases/download/" + tag;
    }
    // Cuts off the file name: "<base>/releases/download/v1/a.zip" gives
    // "<base>/releases/download/v1".
    if (text.find(download_marker) != std::string::npos) return text.substr(0, text.rfind('/'));
    return std::unexpected(std::string(bad_release_link));
}

// "fonts/a b.ttf" becomes "fonts__a-b.ttf". A character of several bytes gives one "-", while each
// byte that is not valid UTF-8 gives its own.
std::string release_asset_name(std::string_view manifest_path) {
    std::string joined;
    for (char c : manifest_path) {
        if (c == '/')
            joined += "__";
        else
            joined += c;
    }
    std::string out;
    for (std::size_t at = 0; at < joined.size();) {
        const auto c = static_cast<unsigned char>(joined[at]);
        if (is_asset_char(c)) {
            out += joined[at++];
            continue;
        }
        out += '-';
        at += utf8_length(joined, at);
    }
    return out;
}

std::expected<std::string, std::string> local_pack_version(const fs::path& dest) {
    auto text = read_file_text(dest / "manifest.json");
    if (!text) return std::string();
    auto manifest = parse_record<Manifest>(*text);
    if (!manifest) return std::unexpected(manifest.error());
    return manifest->version;
}

std::optional<fs::path> packs_root() {
    auto data = local_data_dir();
    if (!data) return std::nullopt;
    return *data / "packs";
}

std::vector<std::string> delete_pack_cache(const std::vector<std::string>& paths,
                                           const std::optional<fs::path>& packs) {
    std::vector<std::string> kept;
    for (const auto& text : paths) {
        // Without a packs folder every path is refused, and so answered back.
        Removal check = packs ? check_pack_folder(fs::path(text), *packs) : Removal::refused;
        if (check == Removal::absent) continue;
        if (check == Removal::refused) {
            kept.push_back(text);
            continue;
        }
        std::error_code ec;
        // remove_all deletes links it meets inside, never what they point to.
        fs::remove_all(fs::path(text), ec);
        // Some of the contents may be gone by now; the path is answered all the same, so the
        // caller can try again.
        if (ec) kept.push_back(text);
    }
    return kept;
}

std::expected<std::optional<std::string>, std::string> pack_release_url(
    std::string_view kind, const std::optional<std::filesystem::path>& config_folder) {
    // Tested before any file is read, so only these three words are ever looked up as keys.
    if (kind != "layout" && kind != "typo" && kind != "element")
        return std::unexpected("Loại gói không hợp lệ: " + clip_for_message(kind));
    // An empty optional here is a success that says no link is set, not an error.
    if (!config_folder) return std::nullopt;
    const SettingsFile settings = read_settings_file(*config_folder / settings_file_name);
    if (settings.state != SettingsFile::State::present) return std::nullopt;
    auto releases = settings.doc.find("packReleases");
    if (releases == settings.doc.end() || !releases->is_object()) return std::nullopt;
    auto link = releases->find(std::string(kind));
    if (link == releases->end() || !link->is_string() || link->get<std::string>().empty()) return std::nullopt;
    // The link's form is not checked here; release_download_base does that.
    return link->get<std::string>();
}

}  // namespace kalemo::packsync
