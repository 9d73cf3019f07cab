// Loaded before WebKitGTK into a program under test (LD_PRELOAD): the first
// answer the program gives its page, a value or a failure, ends the process
// with the time since KALEMO_BENCH_T0_NS (the launcher's CLOCK_REALTIME in
// nanoseconds, taken just before it started the program). The real program and
// the bare WebKitGTK window are timed by this one shim on the same reply call.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

[[noreturn]] void report_first_answer() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const char* t0 = std::getenv("KALEMO_BENCH_T0_NS");
    const double start_ns = t0 != nullptr ? std::strtod(t0, nullptr) : 0;
    const double now_ns = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    std::printf("first answered command %.1f ms\n", (now_ns - start_ns) / 1e6);
    std::fflush(stdout);
    // The web processes end with their connection; nothing of the program's shutdown is timed.
    _exit(0);
}

}  // namespace

// NOLINTBEGIN(readability-identifier-naming): WebKitGTK's own names, which this shim stands in for.
extern "C" void webkit_script_message_reply_return_value(void* /*reply*/, void* /*value*/) { report_first_answer(); }
extern "C" void webkit_script_message_reply_return_error_message(void* /*reply*/, const char* /*message*/) {
    report_first_answer();
}
// NOLINTEND(readability-identifier-naming)
