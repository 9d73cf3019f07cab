#pragma once
// Runs work on the GLib main loop, strictly in the order it was posted, from any thread.
// Answers, events and channel messages all pass through here, so a worker's
// progress messages always reach the page before that worker's answer.

#include <functional>

namespace kalemo::shell {

void post_to_main(std::function<void()> work);

}  // namespace kalemo::shell
