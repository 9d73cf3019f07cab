#pragma once
// A process id that no running process has, for tests of what a killed writer leaves behind.

#include <sys/wait.h>
#include <unistd.h>

namespace kalemo::testing {

// The id of a child that has ended and been waited for.
inline long ended_process_id() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace kalemo::testing
