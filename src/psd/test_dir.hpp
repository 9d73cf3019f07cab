#pragma once
// Test support for the PSD reader: a fresh folder per test, parsed test documents, PNGs read back.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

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

// The RGBA pixels of a PNG file, with its size.
struct DecodedPng {
    std::vector<std::uint8_t> rgba;
    std::uint64_t w = 0, h = 0;
};

inline DecodedPng decode_png_file(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    DecodedPng out{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image)), image.width, image.height};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) << image.message;
    return out;
}

inline void write_file(const std::filesystem::path& path, const Buffer& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace kalemo::psd::testing
