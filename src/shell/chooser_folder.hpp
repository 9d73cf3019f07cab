#pragma once
// Where a native file chooser starts.

#include <string>

namespace kalemo::shell {

// The folder the page named, or the folder of the file it named; otherwise
// `user_folder`. Only absolute folders count: a bare file name ("Trip.album")
// names no folder, and resolving it would start in the program's working folder.
std::string chooser_start_folder(const std::string& default_path, const std::string& user_folder);

}  // namespace kalemo::shell
