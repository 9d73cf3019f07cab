#pragma once
// The program's side of the conversation with the page: events, per-call
// channels and answers. Everything is delivered on the main thread, in the
// order it was sent; events wait until the page says it is ready, and channel
// messages from an earlier page load are dropped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "lib/failure_words.hpp"

namespace kalemo::shell {

class PageLink {
public:
    // Runs a script in the page; called on the main thread only.
    using ScriptRunner = std::function<void(const std::string& script)>;

    explicit PageLink(ScriptRunner run_script);
    ~PageLink();
    PageLink(const PageLink&) = delete;
    PageLink& operator=(const PageLink&) = delete;

    // Safe from any thread.
    void emit(std::string event, JsonText payload);
    ChannelPtr open_channel(std::uint64_t id);

    // Main thread only.
    void mark_ready();
    void page_load_started();
    bool ready() const { return ready_; }

private:
    void deliver_event(const std::string& event, const JsonText& payload);

    ScriptRunner run_script_;
    bool ready_ = false;
    std::uint64_t load_generation_ = 0;
    std::vector<std::pair<std::string, JsonText>> held_events_;
    std::shared_ptr<PageLink*> self_;  // lets queued work notice the link is gone
};

// An answer handle that delivers on the main thread through the same queue as
// events and channel messages. Dropped unanswered, it rejects.
class QueuedReply : public Reply {
public:
    using Deliver = std::function<void(bool ok, std::string text)>;
    explicit QueuedReply(Deliver deliver);
    ~QueuedReply() override;

    void resolve(JsonText value) override;
    void reject(std::string message) override;

private:
    void answer(bool ok, std::string text);
    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

inline constexpr const char* unanswered_text = call_words::unanswered;

}  // namespace kalemo::shell
