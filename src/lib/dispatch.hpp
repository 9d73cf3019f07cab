#pragma once
// The one entry point for the page's requests.

#include <atomic>
#include <string>

#include "lib/command.hpp"
#include "lib/failure_words.hpp"
#include "lib/runtime.hpp"

namespace kalemo {

struct Request {
    std::string name;
    Json args;
    ReplyPtr reply;
    ChannelOpener open_channel;
};

class Dispatcher {
public:
    Dispatcher(const CommandTable& table, Runtime& runtime, AppHandle* app = nullptr);

    // Finds the command by its exact name and runs it as the table says.
    // Returns false, leaving the request unanswered, when the name is unknown.
    bool dispatch_command(Request request);

    // Refuse every later request (the process is ending).
    void stop_accepting() { accepting_.store(false); }

private:
    const CommandTable& table_;
    Runtime& runtime_;
    AppHandle* app_;
    std::atomic<bool> accepting_{true};
};

}  // namespace kalemo
