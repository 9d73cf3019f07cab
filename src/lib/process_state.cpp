/*
 * Holds each process-wide value in a function-local static, built on first use, so a caller
 * running during another file's static initialisation still finds it constructed.
 */
#include "lib/process_state.hpp"

namespace kalemo {

std::atomic<std::uint64_t>& import_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

namespace {
std::vector<std::string>& stored_command_line() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

void set_command_line(int argc, char** argv) {
    auto& args = stored_command_line();
    args.assign(argv, argv + argc);
}

const std::vector<std::string>& command_line() { return stored_command_line(); }

}  // namespace kalemo
