#pragma once
#include <string>
#include <string_view>

#include "lib/file_types.hpp"

namespace kalemo::shell {

// The lower-cased extension of a path, without the dot ("" when none): the shared helper,
// under the name the asset code reads it by.
inline std::string extension_of(std::string_view path) { return lower_extension(path); }
// The MIME type served for an extension; "application/octet-stream" when unknown.
std::string_view mime_for_extension(std::string_view extension);

}  // namespace kalemo::shell
