/*
 * Loads a JSON settings file only after checking its type, owner and mode, and reads the builder
 * folder from it. The document is filled in only together with the present state, so in the other
 * states callers see an empty object.
 */
#include "lib/settings_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/files.hpp"
#include "lib/paths.hpp"

namespace kalemo {

SettingsFile read_settings_file(const std::filesystem::path& path) {
    SettingsFile out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Only a missing file counts as absent; a failure such as a denied folder must not pass
        // for default settings.
        if (errno != ENOENT) out.state = SettingsFile::State::untrusted;
        return out;
    }
    // Set ahead of the checks so that each early return below reports untrusted. Mode 0644 leaves
    // 044 under the mask and is refused, while 0600 leaves 0.
    out.state = SettingsFile::State::untrusted;
    // Anything that others could have written or read is not trusted with a secret.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return out;
    auto text = read_file_text(path);
    if (!text) return out;
    // Without exceptions, malformed text gives a discarded value, which is no object and so takes
    // the same exit as a top-level array.
    Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return out;
    out.state = SettingsFile::State::present;
    out.doc = std::move(doc);
    return out;
}

std::string builder_dir_setting() {
    auto dir = config_dir();
    if (!dir) return {};
    const SettingsFile settings = read_settings_file(*dir / settings_file_name);
    auto it = settings.doc.find("builderDir");
    return settings.state == SettingsFile::State::present && it != settings.doc.end() && it->is_string()
               ? it->get<std::string>()
               : std::string();
}

}  // namespace kalemo
