#include "lib/runtime.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace kalemo {

Runtime::Runtime() = default;
Runtime::~Runtime() { shutdown(); }

std::size_t Runtime::task_threads() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

// Blocking work waits on disks and on other tasks, so this pool is wider than the cores.
std::size_t Runtime::blocking_threads() { return std::max<std::size_t>(16, 2 * std::thread::hardware_concurrency()); }

asio::thread_pool& Runtime::tasks() {
    std::lock_guard lock(pools_mutex_);
    if (!tasks_) tasks_ = std::make_unique<asio::thread_pool>(task_threads());
    return *tasks_;
}

asio::thread_pool& Runtime::blocking() {
    std::lock_guard lock(pools_mutex_);
    if (!blocking_) blocking_ = std::make_unique<asio::thread_pool>(blocking_threads());
    return *blocking_;
}

void Runtime::post_task(std::function<void()> work) { asio::post(tasks(), std::move(work)); }
void Runtime::post_blocking(std::function<void()> work) { asio::post(blocking(), std::move(work)); }

namespace {

void join_pools(std::unique_ptr<asio::thread_pool> tasks, std::unique_ptr<asio::thread_pool> blocking, bool abandon) {
    for (auto* pool : {tasks.get(), blocking.get()}) {
        if (pool && abandon) pool->stop();
    }
    if (tasks) tasks->join();
    if (blocking) blocking->join();
}

}  // namespace

// The pools are taken out under the lock and joined outside it: running work
// may still post more (into fresh pools, joined when the runtime goes).
void Runtime::shutdown() {
    std::unique_lock lock(pools_mutex_);
    auto tasks = std::move(tasks_);
    auto blocking = std::move(blocking_);
    lock.unlock();
    join_pools(std::move(tasks), std::move(blocking), false);
}

bool Runtime::abandon_queued_and_join(std::chrono::milliseconds timeout) {
    std::unique_lock lock(pools_mutex_);
    auto tasks = std::move(tasks_);
    auto blocking = std::move(blocking_);
    lock.unlock();
    // Joined on a thread of its own, so a pool thread that never returns holds only that
    // thread; the pools are then left to the end of the process.
    auto joined = std::make_shared<std::promise<void>>();
    auto done = joined->get_future();
    std::thread([tasks = std::move(tasks), blocking = std::move(blocking), joined]() mutable {
        join_pools(std::move(tasks), std::move(blocking), true);
        joined->set_value();
    }).detach();
    return done.wait_for(timeout) == std::future_status::ready;
}

Runtime::Guard::Guard(Runtime& runtime) : runtime_(runtime) {
    std::lock_guard lock(runtime_.guard_mutex_);
    ++runtime_.guarded_;
}

Runtime::Guard::~Guard() {
    std::lock_guard lock(runtime_.guard_mutex_);
    if (--runtime_.guarded_ == 0) runtime_.guard_cv_.notify_all();
}

bool Runtime::wait_for_guarded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(guard_mutex_);
    return guard_cv_.wait_for(lock, timeout, [&] { return guarded_ == 0; });
}

std::size_t Runtime::guarded_running() const {
    std::lock_guard lock(guard_mutex_);
    return guarded_;
}

}  // namespace kalemo
