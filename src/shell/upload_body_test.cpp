#include <gtest/gtest.h>

#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/uploads.hpp"
#include "shell/upload_body.hpp"

namespace kalemo::shell {
namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// The most memory this process has had in use since the last reset_peak_memory(), in bytes.
std::uint64_t peak_memory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

UploadAnswer read_bytes(const std::string& body, std::uint64_t said_size) {
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    UploadAnswer answer = read_upload_body(stream, said_size);
    g_object_unref(stream);
    return answer;
}

// A body is held whole whatever size the page said, and costs memory for what arrived: a
// page that says hundreds of megabytes and sends ten bytes gets no buffer of that size.
TEST(UploadBody, TakesMemoryForTheBytesThatArriveNotForTheSizeSaid) {
    struct Case {
        std::uint64_t body_bytes;
        std::uint64_t said_size;
    };
    const Case cases[] = {{10, 256 * mib}, {10, 0}, {10, 10}, {10, 4}, {40 * mib, 40 * mib}, {40 * mib, 0}};
    for (const Case& c : cases) {
        const std::string body(c.body_bytes, 'p');
        reset_peak_memory();
        const std::uint64_t before = peak_memory();
        const UploadAnswer answer = read_bytes(body, c.said_size);
        const std::uint64_t grown = peak_memory() - before;
        ASSERT_EQ(answer.status, 200) << answer.text;
        const auto held = uploads::take(answer.text);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->size(), c.body_bytes) << c.said_size;
        // The buffer, the one it grew from and a step, with room for an allocator that keeps
        // freed blocks a while (the sanitizers' does): far below a buffer of the size said.
        EXPECT_LT(grown, 4 * c.body_bytes + 40 * mib) << c.body_bytes << " said " << c.said_size;
    }
    EXPECT_EQ(uploads::claimed_bytes(), 0u);
}

// Uploads read side by side, each saying the largest size, claim room for what arrived only,
// so they do not shut one another out of the bound.
TEST(UploadBody, UploadsReadSideBySideClaimOnlyWhatTheyHaveRoomFor) {
    constexpr int count = 8;
    std::vector<int> writers;
    std::vector<UploadAnswer> answers(count);
    std::vector<std::thread> readers;
    for (int i = 0; i < count; ++i) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        writers.push_back(ends[1]);
        readers.emplace_back([read_end = ends[0], &answer = answers[i]] {
            GInputStream* stream = g_unix_input_stream_new(read_end, TRUE);
            answer = read_upload_body(stream, uploads::max_held_bytes);
            g_object_unref(stream);
        });
    }
    const std::string piece(1024, 'x');
    for (int fd : writers) ASSERT_EQ(::write(fd, piece.data(), piece.size()), 1024);
    // Every reader has made its first room and waits for more of its body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (uploads::claimed_bytes() < count * 16 * mib && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(uploads::claimed_bytes(), count * 16 * mib);
    for (int fd : writers) ::close(fd);
    for (auto& reader : readers) reader.join();
    for (const UploadAnswer& answer : answers) {
        ASSERT_EQ(answer.status, 200) << answer.text;
        EXPECT_EQ(uploads::take(answer.text)->size(), 1024u);
    }
    EXPECT_EQ(uploads::claimed_bytes(), 0u);
}

}  // namespace
}  // namespace kalemo::shell
