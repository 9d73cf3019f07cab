#pragma once
// One exchange with the store server: a JSON POST, tried up to three times.

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/version.hpp"

namespace kalemo::kho {

inline constexpr const char* user_agent = config::user_agent;

struct StoreResponse {
    std::vector<unsigned char> body;
    // Only "x-kq-*" headers (names lower-cased) whose value is printable ASCII or tabs;
    // a repeated header keeps its last value.
    std::map<std::string, std::string> headers;
};

struct PostLimits {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds total;  // per attempt, from connecting to the end of the body
};

// The time limits of the three requests; tests shorten them.
struct RequestLimits {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds catalog{90'000};
    std::chrono::milliseconds index{600'000};
    std::chrono::milliseconds item{180'000};
};

// POSTs `body` (compact, keys in byte order) to base + path. Fails with "OFFLINE" when no
// attempt got a readable response, with the server's reason (or "SERVER_ERROR") at once for
// 4xx, and with the latest reason after three attempts otherwise. A reason that holds any
// part of `secret` of 8 characters (the whole of a shorter one), in any letter case, is
// reported as "SERVER_ERROR", so no part of the token reaches an error text.
// Blocks the calling thread while it waits for the network.
std::expected<StoreResponse, std::string> post_json(const nlohmann::json& body, const std::string& base,
                                                    const std::string& path, PostLimits limits,
                                                    const std::string& secret = {});

// Why one GET failed. `detail` is libcurl's description of the problem, or for `status` the
// status number and reason phrase ("404 Not Found").
struct GetFailure {
    enum class Kind {
        client,   // no client could be made; nothing was sent
        refused,  // an address was not allowed, at the first hop or a later one; it was not contacted
        request,  // not sent, or no response
        status,   // answered outside 200 to 299; the body was not read
        body,     // answered 200 to 299, but the body broke off
    };
    Kind kind = Kind::request;
    std::string detail;
};

struct GetOptions {
    std::chrono::milliseconds connect{20'000};
    std::chrono::milliseconds total{120'000};  // from connecting to the end of the body, over every hop
    int max_redirects = 5;
    // Judges the address of every hop, the first one included; a refused address is not contacted.
    std::function<bool(const std::string& url)> allow_address;
};

// One GET of `url`, following up to `max_redirects` redirects, with no header of its own.
// Blocks the calling thread while it waits for the network; cancel_all_requests stops it.
std::expected<std::vector<unsigned char>, GetFailure> get_bytes(const std::string& url, const GetOptions& options);

// For the end of the process: running requests stop within about a second and later ones
// are not sent; each fails with "OFFLINE". Tests switch requests back on afterwards.
void cancel_all_requests();
void allow_requests_again();

// The reason text of an error body: its string "reason", else its string "error", else
// "SERVER_ERROR" (also when the body is not a JSON object, or a present member is not a string).
std::string reason_text(const std::vector<unsigned char>& body);

}  // namespace kalemo::kho
