/*
 * Carries events, channel messages and answers from the program to the page by queueing each as a
 * task for the main thread. Events and channel messages become script calls on window.__kf, while
 * answers go to a callback. Queued tasks share a pointer cell with the link, which its destructor
 * sets to null, so a task that runs later does nothing. A load counter ties each channel to the
 * page load that opened it.
 */
#include "shell/page_link.hpp"

#include "shell/main_queue.hpp"

namespace kalemo::shell {

namespace {

std::string quoted(const std::string& text) { return dump_json(Json(text)); }

class PageChannel : public Channel {
public:
    PageChannel(std::shared_ptr<PageLink*> link, std::uint64_t id, std::uint64_t generation,
                std::function<bool(std::uint64_t)> still_current, PageLink::ScriptRunner* run)
        : link_(std::move(link)),
          id_(id),
          generation_(generation),
          still_current_(std::move(still_current)),
          run_(run) {}

    void send(JsonText message) override {
        // Captures copies of the fields rather than this, so the channel may be destroyed before
        // the task runs.
        post_to_main([link = link_, id = id_, generation = generation_, still_current = still_current_, run = run_,
                      message = std::move(message)] {
            // The link is checked first because run points at a member of the PageLink and dangles
            // once that is gone.
            if (!*link || !still_current(generation)) return;
            (*run)("window.__kf&&window.__kf._ch(" + std::to_string(id) + "," + message.text + ")");
        });
    }

private:
    std::shared_ptr<PageLink*> link_;
    std::uint64_t id_;
    std::uint64_t generation_;
    std::function<bool(std::uint64_t)> still_current_;
    PageLink::ScriptRunner* run_;
};

}  // namespace

PageLink::PageLink(ScriptRunner run_script)
    : run_script_(std::move(run_script)), self_(std::make_shared<PageLink*>(this)) {}

PageLink::~PageLink() { *self_ = nullptr; }

void PageLink::emit(std::string event, JsonText payload) {
    post_to_main([link = self_, event = std::move(event), payload = std::move(payload)] {
        PageLink* self = *link;
        if (!self) return;
        // Readiness is tested when the task runs, not when emit was called, so ready_ and
        // held_events_ are touched only on the main thread and need no lock.
        if (self->ready_)
            self->deliver_event(event, payload);
        else
            self->held_events_.emplace_back(event, payload);
    });
}

void PageLink::deliver_event(const std::string& event, const JsonText& payload) {
    run_script_("window.__kf&&window.__kf._emit(" + quoted(event) + "," + payload.text + ")");
}

ChannelPtr PageLink::open_channel(std::uint64_t id) {
    // Called on the main thread while the request is dispatched, so the
    // generation read here is the page that asked.
    auto still_current = [link = self_](std::uint64_t generation) {
        return *link && (*link)->load_generation_ == generation;
    };
    return std::make_shared<PageChannel>(self_, id, load_generation_, std::move(still_current), &run_script_);
}

void PageLink::mark_ready() {
    ready_ = true;
    // The list is taken out before delivery, so an event held while the scripts run cannot
    // invalidate this loop.
    auto held = std::move(held_events_);
    held_events_.clear();
    for (const auto& [event, payload] : held) deliver_event(event, payload);
}

void PageLink::page_load_started() {
    // A channel opened at generation 1 goes silent once this makes it 2. Events already held are
    // kept and go to the new page when it reports ready.
    ++load_generation_;
    ready_ = false;
}

QueuedReply::QueuedReply(Deliver deliver) : deliver_(std::move(deliver)) {}

QueuedReply::~QueuedReply() {
    // The exchange lets exactly one of resolve, reject and this destructor deliver.
    if (!answered_.exchange(true)) {
        post_to_main([deliver = std::move(deliver_)] { deliver(false, unanswered_text); });
    }
}

void QueuedReply::resolve(JsonText value) { answer(true, std::move(value.text)); }
void QueuedReply::reject(std::string message) { answer(false, std::move(message)); }

void QueuedReply::answer(bool ok, std::string text) {
    if (answered_.exchange(true)) return;
    // Moved, never copied, on the main thread: an answer may be hundreds of megabytes.
    post_to_main([deliver = deliver_, ok, text = std::move(text)]() mutable { deliver(ok, std::move(text)); });
}

}  // namespace kalemo::shell
