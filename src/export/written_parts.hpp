#pragma once
// The print files this process wrote, so that discarding them after the PDF is assembled
// removes those files and nothing else a folder holds.

#include <filesystem>
#include <string>

namespace kalemo::exporting {

// Remembers the regular file just written at `path` (by its identity on the disk).
void remember_written_part(const std::filesystem::path& path);

// Removes `dir`/`name` when it is still the regular file this process wrote there (checked
// without following a link), and forgets it. Anything else stays where it is.
void remove_written_part(const std::string& dir, const std::string& name);

}  // namespace kalemo::exporting
