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

std::string_view MessageReader::Job::view() const {
    if (!bytes.empty()) return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    return text;
}

void MessageReader::read(std::string text, Done done) { take({std::move(text), {}, std::move(done)}); }

void MessageReader::read(std::vector<std::uint8_t> bytes, Done done) { take({{}, std::move(bytes), std::move(done)}); }

void MessageReader::take(Job job) {
    // A small call never waits behind a large one: the page awaits each answer it relies on.
    if (job.view().size() <= inline_bytes_) {
        job.done(read_page_request(job.view()));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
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
        auto reading = std::make_shared<Reading>(read_page_request(job.view()));
        // Freed here, not in the window's thread.
        job.text = std::string();
        job.bytes = std::vector<std::uint8_t>();
        // Large texts are read one after another and handed back in the order they came.
        post_to_main([done = std::move(job.done), reading]() mutable { done(std::move(*reading)); });
    }
}

}  // namespace kalemo::shell
