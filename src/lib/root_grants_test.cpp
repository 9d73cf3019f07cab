#include "lib/root_grants.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/config_home.hpp"
#include "support/test_dir.hpp"

namespace kalemo {
namespace {

namespace fs = std::filesystem;

// A folder becomes a root when the user chose it (or it lies within a chosen one), or it is
// one of the program's own; the disk's root, the home folder and system folders never are,
// not even when a record names them.
TEST(RootGrants, OnlyChosenAndOwnFoldersAreRoots) {
    const fs::path base = testing::fresh_test_dir();
    const testing::ScopedConfigHome config(base / "config");
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::string kept_data = old_data ? old_data : "";
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    for (const char* sub : {"chosen/layouts/cat", "other", "data/com.orvak.folioforge2/packs", "link-target"})
        fs::create_directories(base / sub);
    fs::create_directory_symlink(base / "other", base / "chosen" / "way-out");

    record_chosen_folder(base / "chosen");
    // A record that names the whole disk, the home folder or a system folder grants nothing.
    record_chosen_folder("/");
    record_chosen_folder("/etc");
    if (const char* home = std::getenv("HOME")) record_chosen_folder(home);

    struct Case {
        fs::path folder;
        bool root;
    };
    const Case cases[] = {
        {base / "chosen", true},
        {base / "chosen" / "layouts" / "cat", true},
        {base / "chosen" / ".." / "other", false},
        {base / "chosen" / "way-out", false},  // a link leads out of the chosen folder
        {base / "other", false},
        {base / "data" / "com.orvak.folioforge2" / "packs", true},
        {"/", false},
        {"/etc", false},
        {"/proc/self", false},
        {"/usr/lib", false},
        {"/tmp", false},
        {std::getenv("HOME") ? fs::path(std::getenv("HOME")) : fs::path("/"), false},
    };
    for (const Case& c : cases) {
        auto granted = require_granted_root(c.folder);
        EXPECT_EQ(bool(granted), c.root) << c.folder;
        if (!granted) {
            EXPECT_EQ(granted.error(), "Thư mục chưa được chọn trong hộp chọn thư mục: " + c.folder.string());
        }
    }
    if (old_data)
        ::setenv("XDG_DATA_HOME", kept_data.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kalemo
