#pragma once
// The HTTP GET the pack sync fetches its manifest and files with.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalemo::packsync {

struct DownloadOptions {
    std::chrono::milliseconds connect{20'000};
    std::chrono::milliseconds total{120'000};  // per attempt
    int attempts = 4;
};

// The digest the bytes must have, and the manifest path that names them in the error.
struct ExpectedDigest {
    std::string_view sha256;  // hexadecimal, either case
    std::string_view name;
};

// GETs `url` (https, or http to the loopback host, at every hop; up to 5 redirects), up to
// `attempts` times one after another. A download whose SHA-256 differs from `digest` is a
// failed attempt too. Fails with the last attempt's text: "Tải lỗi: {}", "Tải lỗi {} — {}"
// (status and url), "Đọc dữ liệu lỗi: {}" or "Tải lỗi: sai mã kiểm tra {}"; at once with
// "HTTP client lỗi: {}" when no client can be made, and with "Tải lỗi: {}" for an address
// that is not allowed. Blocks the calling thread.
std::expected<std::vector<unsigned char>, std::string> download_bytes(
    const std::string& url, const DownloadOptions& options = {},
    const std::optional<ExpectedDigest>& digest = std::nullopt);

// Whether two hexadecimal digests are the same, letter case aside.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace kalemo::packsync
