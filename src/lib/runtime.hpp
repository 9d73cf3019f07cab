#pragma once
// The back end's worker pools, each created on its first use:
// the task pool runs task commands, the blocking pool their long file and
// decoding work. Data-parallel loops (imports, font scans) use oneTBB.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace kalemo {

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void post_task(std::function<void()> work);
    void post_blocking(std::function<void()> work);

    // Calls that must end before the process exits register here.
    class Guard {
    public:
        explicit Guard(Runtime& runtime);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Runtime& runtime_;
    };

    // Waits until no guarded call runs, or the timeout passes. Returns whether all ended.
    bool wait_for_guarded(std::chrono::milliseconds timeout);
    std::size_t guarded_running() const;

    // Joins both pools; queued work still runs.
    void shutdown();
    // For the end of the process: work not yet started is dropped (its
    // requests have nowhere to answer), work already running gets until
    // `timeout` to finish. False when some still runs then (a read stuck on a
    // hung disk): the caller ends the process without it.
    bool abandon_queued_and_join(std::chrono::milliseconds timeout);

    static std::size_t task_threads();
    static std::size_t blocking_threads();

private:
    asio::thread_pool& tasks();
    asio::thread_pool& blocking();

    std::mutex pools_mutex_;
    std::unique_ptr<asio::thread_pool> tasks_;
    std::unique_ptr<asio::thread_pool> blocking_;

    mutable std::mutex guard_mutex_;
    std::condition_variable guard_cv_;
    std::size_t guarded_ = 0;
};

}  // namespace kalemo
