#pragma once
// Runs the pack builder's "rebuild_one.py" for one pack item. The script lives outside the
// program, in a folder the user picks; the back end fixes only how it is found and started
// and how its answer is read from its output.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace kalemo::psd {

inline constexpr const char* MSG_NO_BUILDER = "Không thấy công cụ dựng mẫu: {}";
inline constexpr const char* MSG_NO_PYTHON = "Không chạy được Python: {}";
inline constexpr const char* MSG_BUILDER_TOO_LONG = "Công cụ dựng mẫu chạy quá 10 phút";

// The values handed to the script, unchanged and unchecked.
struct RebuildJob {
    std::string builder_dir;
    std::string kind;
    std::string psd;
    std::string out_dir;
    std::string id;
};

// How long a run may take and how much of each output stream is kept (its last bytes: the
// answer is the last line that opens an object). Tests shorten both.
struct ToolLimits {
    std::chrono::milliseconds time = std::chrono::minutes(10);
    std::size_t output_bytes = std::size_t(16) << 20;
};

// "rebuild_one.py" is a regular file (links followed) in `builder_dir`, which must be an
// absolute path: a relative one would name a different folder for every working folder.
bool builder_script_exists(const std::string& builder_dir);

// Starts "python3" (else "python"), found in the absolute entries of `search_path` (the
// process's PATH when none), with the script and the job's values as its argument vector
// (never a shell), standard input from /dev/null, no other inherited descriptor, and the
// environment without the store's settings plus PYTHONIOENCODING=utf-8. The result is the
// last output line whose first non-blank character is "{" (the empty text when there is
// none) on exit status 0; otherwise a failure with that line or with the first 400
// characters of standard error. A run longer than `limits.time` is killed with its process
// group.
std::expected<std::string, std::string> run_rebuild_tool(const RebuildJob& job, const ToolLimits& limits = {},
                                                         const std::optional<std::string>& search_path = std::nullopt);

}  // namespace kalemo::psd
