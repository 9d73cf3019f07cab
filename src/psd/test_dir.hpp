#pragma once
// Test support for the PSD reader: a fresh folder per test, parsed test documents.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "psd/reader.hpp"
#include "psd/test_psd_writer.hpp"
#include "support/test_dir.hpp"

namespace kalemo::psd::testing {

inline std::filesystem::path fresh_test_dir() { return kalemo::testing::fresh_test_dir(); }

// A parsed document together with the bytes it points into.
struct Parsed {
    Buffer bytes;
    PsdDoc doc;
};

inline std::unique_ptr<Parsed> parsed(const TestDoc& test) {
    auto p = std::make_unique<Parsed>();
    p->bytes = write_psd(test);
    auto doc = parse_psd(Bytes(p->bytes));
    EXPECT_TRUE(doc) << doc.error();
    if (doc) p->doc = std::move(*doc);
    return p;
}

inline void write_file(const std::filesystem::path& path, const Buffer& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace kalemo::psd::testing
