#pragma once
// Process-wide state a few commands share.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kalemo {

// Raised by `cancel_import`; an import skips the photos it has not begun once
// this differs from the value it read when it started.
std::atomic<std::uint64_t>& import_generation();

// The program's command line, as given (the program's own path first).
void set_command_line(int argc, char** argv);
const std::vector<std::string>& command_line();

}  // namespace kalemo
