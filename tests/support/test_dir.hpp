#pragma once
// Folders for tests: each test gets its own, named by suite, test and tag, so
// tests that ctest runs side by side never share one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kalemo::testing {

// A fresh, empty folder under KALEMO_TEST_TMP (else the system temporary folder).
inline std::filesystem::path fresh_test_dir(std::string_view tag = {}) {
    const char* root = std::getenv("KALEMO_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    if (!tag.empty()) name += "." + std::string(tag);
    std::filesystem::path dir =
        std::filesystem::absolute(std::filesystem::path(root ? root : std::filesystem::temp_directory_path()) / name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes a whole file, making its folder first.
inline void write_test_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kalemo::testing
