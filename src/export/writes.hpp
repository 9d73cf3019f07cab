#pragma once
// User elements the page made, put on disk without replacing anything: each file appears
// whole or not at all.

#include <expected>
#include <string>
#include <vector>

#include "lib/records.hpp"

namespace kalemo::exporting {

// Writes a PNG into an "element" folder as `name`, or "<stem> (k).png" for the first free k
// up to 999. Answers the written path.
std::expected<std::string, std::string> write_user_element(const std::string& dir, const std::string& name,
                                                           const std::string& b64);

}  // namespace kalemo::exporting
