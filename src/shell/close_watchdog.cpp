/*
 * Runs the destroy callback from GLib's main loop a fixed time after each arming, unless disarmed
 * first. Pending timer ids stay in one list, which the destructor clears so that no timer outlives
 * its owner.
 */
#include "shell/close_watchdog.hpp"

#include <glib.h>

#include <algorithm>

namespace kalemo::shell {

struct CloseWatchdog::Timer {
    CloseWatchdog* owner;
    unsigned id = 0;
    static gboolean fire(gpointer data) {
        auto* timer = static_cast<Timer*>(data);
        auto* owner = timer->owner;
        // GLib drops this source on return, so disarm must no longer find its id.
        std::erase(owner->timers_, timer->id);
        owner->destroy_();
        return G_SOURCE_REMOVE;
    }
    static void free(gpointer data) { delete static_cast<Timer*>(data); }
};

CloseWatchdog::CloseWatchdog(int timeout_ms, std::function<void()> destroy)
    : timeout_ms_(timeout_ms), destroy_(std::move(destroy)) {}

CloseWatchdog::~CloseWatchdog() { disarm(); }

void CloseWatchdog::arm() {
    auto* timer = new Timer{this};
    timer->id =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeout_ms_), Timer::fire, timer, Timer::free);
    timers_.push_back(timer->id);
}

void CloseWatchdog::disarm() {
    for (unsigned id : timers_) g_source_remove(id);
    timers_.clear();
}

}  // namespace kalemo::shell
