#pragma once
// Files the page made, put on disk: export output (replacing files of the same name) and
// user elements (never replacing anything). Each file appears whole or not at all.

#include <expected>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::exporting {

// Writes each file into `dir` in order; the first failure ends the call, files written
// before it stay. Answers `dir` as given.
std::expected<std::string, std::string> write_export(const std::string& dir, const std::vector<ExportFile>& files);

// Writes a PNG into an "element" folder as `name`, or "<stem> (k).png" for the first free k
// up to 999. Answers the written path.
std::expected<std::string, std::string> write_user_element(const std::string& dir, const std::string& name,
                                                           const std::string& b64);

}  // namespace kalemo::exporting
