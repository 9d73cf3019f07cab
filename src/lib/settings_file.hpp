#pragma once
// The settings file handed to the back end, in the configuration folder.

#include <filesystem>
#include <string>

#include "lib/json.hpp"

namespace kalemo {

struct SettingsFile {
    enum class State {
        absent,     // no file: every setting has its default
        untrusted,  // not a private regular file of this user, unreadable, or not a JSON object
        present,
    };
    State state = State::absent;
    Json doc = Json::object();  // the file's object when present
};

// The settings file's name in the configuration folder.
inline constexpr const char* settings_file_name = "store.json";

// The file is trusted only when it is a regular file (not a link) owned by this user with
// no access for group or others: it holds the store's token and the design key.
SettingsFile read_settings_file(const std::filesystem::path& path);

// The folder of the template builder the trusted settings file names (`builderDir`), else
// empty: the only folder whose script the program runs.
std::string builder_dir_setting();

}  // namespace kalemo
