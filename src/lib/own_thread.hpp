#pragma once
// Work that may wait a long time without using a pool (a store download holding its
// item's lock) runs on a thread of its own. The process counts these threads, so that
// at exit it can wait for them before it takes down what they answer to.

#include <chrono>
#include <functional>

namespace kalemo {

// Throws std::system_error when no thread can be made.
void start_own_thread(std::function<void()> work);

// Waits until no such thread runs, or the timeout passes. Returns whether all ended.
bool wait_for_own_threads(std::chrono::milliseconds timeout);

}  // namespace kalemo
