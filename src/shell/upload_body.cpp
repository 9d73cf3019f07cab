#include "shell/upload_body.hpp"

#include <algorithm>

#include "lib/failure_words.hpp"
#include "lib/huge_pages.hpp"
#include "lib/uploads.hpp"

namespace kalemo::shell {

namespace {

// The first room made, and the least each growth adds: a spread's piece of hundreds of
// megabytes grows in a few doublings, a body that says much and sends little costs no more.
constexpr std::uint64_t first_room = std::uint64_t{16} << 20;

// The room to make when `at` bytes have arrived and filled what there was. Up to the said size
// and one byte past it (which shows at once whether the body is longer), at most twice what came.
std::uint64_t next_room(std::uint64_t at, std::uint64_t said_size) {
    const std::uint64_t grown = std::max(first_room, 2 * at);
    const std::uint64_t said_end = said_size > 0 ? said_size + 1 : 0;
    return said_end > at ? std::min(grown, said_end) : grown;
}

}  // namespace

UploadAnswer read_upload_body(GInputStream* body, std::uint64_t said_size) {
    uploads::Bytes bytes;
    uploads::Claim claim;
    for (;;) {
        const std::size_t at = bytes.size();
        if (at == bytes.capacity()) {
            const std::uint64_t room = next_room(at, said_size);
            if (room > uploads::max_held_bytes + 1) return {413, call_words::upload_too_large};
            if (!claim.grow_to(room)) return {507, call_words::uploads_held_too_much};
            // Backed by huge pages: faulting it in 4 KiB pages costs far more than the copy.
            reserve_bytes(bytes, static_cast<std::size_t>(room));
        }
        const std::size_t want = bytes.capacity() - at;
        bytes.resize(at + want);
        gsize got = 0;
        GError* error = nullptr;
        const gboolean ok = g_input_stream_read_all(body, bytes.data() + at, want, &got, nullptr, &error);
        bytes.resize(at + got);
        if (!ok) {
            std::string message = error ? error->message : call_words::upload_unread;
            g_clear_error(&error);
            return {400, message};
        }
        if (got < want) break;
    }
    if (bytes.size() > uploads::max_held_bytes) return {413, call_words::upload_too_large};
    // Kept as read when the page said the size: shrinking would copy it all once more.
    if (bytes.size() != said_size) bytes.shrink_to_fit();
    auto id = uploads::hold(std::move(bytes), claim);
    if (!id) return {507, call_words::uploads_held_too_much};
    return {200, *id};
}

}  // namespace kalemo::shell
