#pragma once
// Handing font files to the page as data URIs with their names.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "lib/files.hpp"
#include "lib/records.hpp"

namespace kalemo::fonts {

// What one call may hand the page: every font travels in its answer as a data URI, so one
// call carries at most as many bytes of fonts as the largest single font file.
struct LoadBounds {
    std::size_t fonts = 64;
    std::uint64_t bytes = read_limit::font;
};

// One `LoadedFont` per path, in order, each from a folder a scan listed (else "Không phải
// mục của thư viện: <path>"). Fails with "<path>: <OS error>" for the first file that cannot
// be read, answering none of the others, and when the call asks more than `bounds` allow.
std::expected<std::vector<LoadedFont>, std::string> load_fonts(const std::vector<std::string>& paths,
                                                               const LoadBounds& bounds = {});

}  // namespace kalemo::fonts
