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
    if (*waiting_ == 0 && text.size() <= inline_bytes_) {
        done(read_page_request(text));
        return;
    }
    ++*waiting_;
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
        // The main queue keeps the order of posting, and jobs are read one after another.
        post_to_main([waiting = waiting_, done = std::move(job.done), reading]() mutable {
            --*waiting;
            done(std::move(*reading));
        });
    }
}

}  // namespace kalemo::shell
