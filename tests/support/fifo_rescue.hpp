#pragma once
// Tests of reads that must refuse FIFOs. A read that waits for a writer
// instead (the fault those tests catch) would hang the test run; here each
// FIFO then gets a writer that closes at once, so the read ends and the test
// fails on its result.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>

namespace kalemo::testing {

// Gives every FIFO of the list that has a reader waiting a writer that closes at once.
inline void release_fifo_readers(const std::vector<std::filesystem::path>& fifos) {
    for (const auto& fifo : fifos) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

template <class Read>
auto without_hanging_on(const std::vector<std::filesystem::path>& fifos, Read read) {
    auto result = std::async(std::launch::async, read);
    while (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) release_fifo_readers(fifos);
    return result.get();
}

}  // namespace kalemo::testing
