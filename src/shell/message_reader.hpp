#pragma once
// Reads the JSON text of the page's messages without holding the main thread: a small text
// at once, a larger one on a thread of its own, handed back on the main thread once read.
// Small calls so overtake a large one still being read (the page awaits every answer whose
// order it relies on); large ones keep the order they came in. A text that came as bytes (an
// upload) is read where it lies: copying tens of megabytes held the main thread too.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/page_request.hpp"

namespace kalemo::shell {

class MessageReader {
public:
    using Reading = std::expected<PageRequest, std::string>;
    using Done = std::function<void(Reading)>;

    // Texts up to `inline_bytes` are read on the calling thread.
    explicit MessageReader(std::size_t inline_bytes);
    ~MessageReader();
    MessageReader(const MessageReader&) = delete;
    MessageReader& operator=(const MessageReader&) = delete;

    // From the main thread only; `done` runs there.
    void read(std::string text, Done done);
    void read(std::vector<std::uint8_t> bytes, Done done);

private:
    // The text is either `text` or `bytes`.
    struct Job {
        std::string text;
        std::vector<std::uint8_t> bytes;
        Done done;
        [[nodiscard]] std::string_view view() const;
    };
    void take(Job job);
    void work();

    std::size_t inline_bytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kalemo::shell
