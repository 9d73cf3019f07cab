#pragma once
// A fresh folder per test under KALEMO_TEST_TMP (else the system temporary folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "psd/test_psd_writer.hpp"
#include "support/test_dir.hpp"

namespace kalemo::psd::testing {

inline std::filesystem::path fresh_test_dir() { return kalemo::testing::fresh_test_dir(); }

inline void write_file(const std::filesystem::path& path, const Buffer& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace kalemo::psd::testing
