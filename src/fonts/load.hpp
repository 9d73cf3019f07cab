#pragma once
// Handing font files to the page as data URIs with their names.

#include <expected>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::fonts {

// One `LoadedFont` per path, in order, each from a folder a scan listed (else "Không phải
// mục của thư viện: <path>"). Fails with "<path>: <OS error>" for the first file that cannot
// be read, answering none of the others.
std::expected<std::vector<LoadedFont>, std::string> load_fonts(const std::vector<std::string>& paths);

}  // namespace kalemo::fonts
