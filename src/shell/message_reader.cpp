#include "shell/message_reader.hpp"

#include "shell/main_queue.hpp"

namespace kalemo::shell {

MessageReader::MessageReader(std::size_t inline_bytes) : inline_bytes_(inline_bytes) {}

MessageReader::~MessageReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MessageReader::read(std::string text, Done done) {
    // A small call never waits behind a large one: the page awaits each answer it relies on.
    if (text.size() <= inline_bytes_) {
        done(read_page_request(text));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(text), std::move(done)});
        if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
}

void MessageReader::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        auto reading = std::make_shared<Reading>(read_page_request(job.text));
        job.text = std::string();
        // Large texts are read one after another and handed back in the order they came.
        post_to_main([done = std::move(job.done), reading]() mutable { done(std::move(*reading)); });
    }
}

}  // namespace kalemo::shell
