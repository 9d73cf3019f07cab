/*
 * Gathers work in a locked queue and runs it in batches from a main loop source, scheduling one
 * only when none is pending.
 */
#include "shell/main_queue.hpp"

#include <glib.h>

#include <deque>
#include <mutex>

namespace kalemo::shell {

namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;

gboolean drain(gpointer) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue_mutex);
        batch.swap(queue);
        drain_scheduled = false;
    }
    // Run with the lock released, so work may itself post; that lands in a later batch.
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> work) {
    std::lock_guard lock(queue_mutex);
    queue.push_back(std::move(work));
    if (!drain_scheduled) {
        drain_scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    }
}

}  // namespace kalemo::shell
