#pragma once
// Makes sure a window goes away a fixed time after the user asked to close it,
// whatever the page does with the request.

#include <functional>
#include <vector>

namespace kalemo::shell {

class CloseWatchdog {
public:
    CloseWatchdog(int timeout_ms, std::function<void()> destroy);
    ~CloseWatchdog();

    // Each close request arms one timer of its own.
    void arm();
    // The page keeps the window open to ask the user: the armed timers stop.
    void disarm();
    std::size_t armed() const { return timers_.size(); }

private:
    struct Timer;
    int timeout_ms_;
    std::function<void()> destroy_;
    std::vector<unsigned> timers_;
};

}  // namespace kalemo::shell
