/*
 * Fetches a URL into memory, trying again when a transfer fails or the bytes have the wrong
 * digest. Each failed attempt overwrites one error text, so the caller sees the last failure only.
 * Attempts follow each other without a pause; with the default options, four of up to 120 seconds
 * can block the thread for about eight minutes.
 */
#include "packsync/download.hpp"

#include <algorithm>

#include "kho/request.hpp"
#include "kho/settings.hpp"
#include "lib/encoding.hpp"
#include "lib/file_types.hpp"

namespace kalemo::packsync {

namespace {

std::string failure_text(const kho::GetFailure& failure, const std::string& url) {
    using Kind = kho::GetFailure::Kind;
    switch (failure.kind) {
        case Kind::client: return "HTTP client lỗi: " + failure.detail;
        case Kind::status: return "Tải lỗi " + failure.detail + " — " + url;
        case Kind::body: return "Đọc dữ liệu lỗi: " + failure.detail;
        case Kind::refused:
        case Kind::request: break;
    }
    return "Tải lỗi: " + failure.detail;
}

}  // namespace

bool same_digest(std::string_view a, std::string_view b) { return equals_ignoring_ascii_case(a, b); }

std::expected<std::vector<unsigned char>, std::string> download_bytes(const std::string& url,
                                                                      const DownloadOptions& options,
                                                                      const std::optional<ExpectedDigest>& digest) {
    // No token goes with these requests and the digest guards what arrives, so redirects to
    // another host are followed; plain http only ever to this machine.
    const kho::GetOptions get{
        .connect = options.connect,
        .total = options.total,
        .max_redirects = 5,
        .allow_address = [](const std::string& address) { return kho::is_secure_address(address); }};
    // Answered as it stands only when options.attempts is zero or less and the loop never runs.
    std::string last = "Tải lỗi: " + url;
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        auto bytes = kho::get_bytes(url, get);
        if (!bytes) {
            last = failure_text(bytes.error(), url);
            // Another attempt would be refused or fail alike.
            if (bytes.error().kind == kho::GetFailure::Kind::client ||
                bytes.error().kind == kho::GetFailure::Kind::refused)
                return std::unexpected(std::move(last));
            // Status, body and request failures each use up one attempt, whatever the status was.
            continue;
        }
        // Without a digest the bytes are accepted as they came.
        if (digest && !same_digest(sha256_hex(*bytes), digest->sha256)) {
            last = "Tải lỗi: sai mã kiểm tra " + std::string(digest->name);
            continue;
        }
        // The move matters: returning *bytes alone would copy the whole download.
        return std::move(*bytes);
    }
    return std::unexpected(std::move(last));
}

}  // namespace kalemo::packsync
