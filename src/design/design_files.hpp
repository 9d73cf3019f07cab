#pragma once
// Saved designs on disk: writing one under a name that is never taken from another design,
// and reading one back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "design/container.hpp"

namespace kalemo::design {

inline constexpr std::string_view design_extension = ".kqmau";

// The largest design file read whole: a payload inflates to at most max_inflated_size, so
// its compressed form is hardly longer, and the room left is for the thumbnail. A plain
// JSON template file counts the same. Anything longer is refused before it is read.
inline constexpr std::uint64_t max_design_file_size = max_inflated_size + (16u << 20);

// A file-name-safe design name: "\ / : * ? \" < > |" and every C0 control character
// become "_", white space is trimmed from both ends, and an empty result is "mau".
std::string sanitize_design_name(std::string_view name);

// The kind byte of a kind text: "page" → 'P', "typo" → 'T', anything else → 'A'.
char design_kind_byte(std::string_view kind);

struct DesignWrite {
    std::string dir;
    std::string name;
    std::string kind;
    std::string json;
    std::optional<std::string> thumb_b64;  // strict base64; null or empty: no thumbnail
};

// Writes the design as "<name>.kqmau" in `dir`, or "<name> (k).kqmau" with the first k
// from 2 whose name is free. The name is claimed without replacing anything, so a design
// saved at the same moment by another call or process is never overwritten. Answers the
// written path; on failure nothing is left behind.
std::expected<std::string, std::string> write_design_file(const DesignWrite& request, const DesignKey& key);

// The JSON text of a container, or the text of a plain JSON template file.
std::expected<std::string, std::string> read_design_file(const std::filesystem::path& path, const DesignKey& key);

}  // namespace kalemo::design
