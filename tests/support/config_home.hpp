#pragma once
// Points the program's configuration folder at a test folder for one scope, so records the
// program keeps there (chosen folders, settings) never touch the user's own.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kalemo::testing {

class ScopedConfigHome {
public:
    explicit ScopedConfigHome(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        std::filesystem::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ScopedConfigHome() {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

private:
    std::optional<std::string> m_old;
};

}  // namespace kalemo::testing
