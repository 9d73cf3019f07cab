#include "kho/request.hpp"

#include "lib/json.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalemo::kho {

namespace {

// A hostile server could otherwise stream without end into memory.
constexpr std::size_t max_body = std::size_t{2} << 30;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::atomic<bool> requests_cancelled{false};

// libcurl calls this about once a second even while nothing arrives, so a
// stalled server cannot keep a cancelled request alive.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return requests_cancelled.load(std::memory_order_relaxed) ? 1 : 0;
}

struct Exchange {
    std::vector<unsigned char> body;
    std::map<std::string, std::string> headers;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::size_t n = size * count;
    if (ex->body.size() + n > max_body) {
        ex->too_large = true;
        return 0;
    }
    ex->body.insert(ex->body.end(), data, data + n);
    return n;
}

bool printable(std::string_view value) {
    for (unsigned char c : value)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return false;
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    // A new status line starts the headers of a new response (after 1xx, for example).
    if (line.starts_with("HTTP/")) {
        ex->headers.clear();
        return n;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name(line.substr(0, colon));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!name.starts_with("x-kq-")) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (printable(value))
        ex->headers[name] = std::string(value);
    else
        ex->headers.erase(name);
    return n;
}

// A part of the secret this long says which secret it is; a shorter secret counts whole.
constexpr std::size_t telling_part = 8;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letters and digits of `text` in lower case: an echo spaced out or broken by
// punctuation reads as the plain one.
std::string letters_and_digits(std::string_view text) {
    std::string out;
    for (char c : text) {
        const char l = lower(c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out += l;
    }
    return out;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

int hex_value(char c) {
    const char l = lower(c);
    if (l >= '0' && l <= '9') return l - '0';
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

// Every maximal run of characters `in_run` accepts, at each of `alignments` starting offsets.
template <class Accept, class Decode>
void decode_runs(std::string_view text, Accept in_run, int alignments, Decode decode, std::vector<std::string>& out) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && in_run(text[end])) ++end;
        for (int skip = 0; skip < alignments && end > at + static_cast<std::size_t>(skip); ++skip)
            out.push_back(decode(text.substr(at + skip, end - at - skip)));
        at = end == at ? at + 1 : end;
    }
}

std::string base64_bytes(std::string_view run) {
    std::string out;
    unsigned bits = 0, value = 0;
    for (char c : run) {
        value = (value << 6) | static_cast<unsigned>(base64_value(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

std::string hex_bytes(std::string_view run) {
    std::string out;
    for (std::size_t i = 0; i + 1 < run.size(); i += 2)
        out += static_cast<char>(hex_value(run[i]) * 16 + hex_value(run[i + 1]));
    return out;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The readings of `text` an echo of the secret may hide in: as it stands, percent-decoded,
// and each run of base64 or hexadecimal digits decoded (at every alignment).
std::vector<std::string> readings(std::string_view text) {
    std::vector<std::string> out{std::string(text), percent_decoded(text)};
    decode_runs(
        text, [](char c) { return base64_value(c) >= 0; }, 4, base64_bytes, out);
    decode_runs(
        text, [](char c) { return hex_value(c) >= 0; }, 2, hex_bytes, out);
    return out;
}

// Whether `text` holds any part of `secret` long enough to tell it (letter case, spacing and
// punctuation aside), forwards or backwards, plainly or in base64, hexadecimal or percent
// encoding, so an echo of the request, cut short, reversed or encoded, is caught.
std::string lower_case(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

bool reveals(std::string_view text, std::string_view secret) {
    if (secret.empty()) return false;
    const std::vector<std::string> all = readings(text);
    // Each folding of the secret is looked for in the same folding of every reading.
    for (auto* fold : {&lower_case, &letters_and_digits}) {
        const std::string folded_secret = fold(secret);
        if (folded_secret.empty()) continue;
        const std::size_t n = std::min(telling_part, folded_secret.size());
        for (const std::string& reading : all) {
            std::string folded = fold(reading);
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t at = 0; at + n <= folded_secret.size(); ++at)
                    if (folded.find(std::string_view(folded_secret).substr(at, n)) != std::string::npos) return true;
                std::ranges::reverse(folded);
            }
        }
    }
    return false;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Slist = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What one GET hop gathers: its status line, and the body only when the status is 2xx.
struct GetExchange {
    CURL* handle = nullptr;
    std::vector<unsigned char> body;
    std::string status_line;
    bool body_refused = false;
    bool too_large = false;
};

bool success_status(long status) { return status >= 200 && status <= 299; }

std::size_t on_get_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<GetExchange*>(user);
    long status = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of an error or a redirect is not wanted: stop reading it.
    if (!success_status(status)) {
        ex->body_refused = true;
        return 0;
    }
    std::size_t n = size * count;
    if (ex->body.size() + n > max_body) {
        ex->too_large = true;
        return 0;
    }
    ex->body.insert(ex->body.end(), data, data + n);
    return n;
}

std::size_t on_get_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<GetExchange*>(user);
    std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        ex->status_line = std::string(line);
    }
    return n;
}

// The phrases HTTP/2 no longer sends, for the statuses a release host answers with.
std::string_view standard_reason(long status) {
    switch (status) {
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

// "404 Not Found": the number and the phrase of the status line, or the standard phrase
// when the line has none.
std::string status_text(long status, std::string_view status_line) {
    std::string phrase;
    if (auto first = status_line.find(' '); first != std::string_view::npos) {
        if (auto second = status_line.find(' ', first + 1); second != std::string_view::npos)
            phrase = std::string(status_line.substr(second + 1));
    }
    if (phrase.empty() || !printable(phrase)) phrase = std::string(standard_reason(status));
    std::string text = std::to_string(status);
    if (!phrase.empty()) text += " " + phrase;
    return text;
}

}  // namespace

std::expected<std::vector<unsigned char>, GetFailure> get_bytes(const std::string& url, const GetOptions& options) {
    using Kind = GetFailure::Kind;
    global_init();
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return std::unexpected(GetFailure{Kind::client, "curl_easy_init"});
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect.count()));
    // Redirects are followed here, one hop at a time, so that every address is judged first.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_get_body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_get_header);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const auto deadline = std::chrono::steady_clock::now() + options.total;
    std::string address = url;
    for (int hop = 0;; ++hop) {
        if (options.allow_address && !options.allow_address(address))
            return std::unexpected(GetFailure{Kind::refused, "địa chỉ không được phép (cần https): " + address});
        if (requests_cancelled.load()) return std::unexpected(GetFailure{Kind::request, "đã dừng"});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::unexpected(GetFailure{Kind::request, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)});
        GetExchange ex;
        ex.handle = h;
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        const CURLcode rc = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0) return std::unexpected(GetFailure{Kind::request, curl_easy_strerror(rc)});
        if (success_status(status)) {
            if (rc != CURLE_OK) {
                const char* why = ex.too_large ? "quá lớn" : curl_easy_strerror(rc);
                return std::unexpected(GetFailure{Kind::body, why});
            }
            return std::move(ex.body);
        }
        // The status is known; the refused body is why the transfer stopped.
        if (rc != CURLE_OK && !ex.body_refused)
            return std::unexpected(GetFailure{Kind::request, curl_easy_strerror(rc)});
        char* next = nullptr;
        const bool redirect =
            status >= 300 && status <= 399 && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next;
        if (!redirect || hop >= options.max_redirects)
            return std::unexpected(GetFailure{Kind::status, status_text(status, ex.status_line)});
        address = next;
    }
}

void cancel_all_requests() { requests_cancelled.store(true); }
void allow_requests_again() { requests_cancelled.store(false); }

std::string reason_text(const std::vector<unsigned char>& body) {
    auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!doc.is_object()) return "SERVER_ERROR";
    for (const char* key : {"reason", "error"}) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        return it->is_string() ? it->get<std::string>() : "SERVER_ERROR";
    }
    return "SERVER_ERROR";
}

std::expected<StoreResponse, std::string> post_json(const nlohmann::json& body, const std::string& base,
                                                    const std::string& path, PostLimits limits,
                                                    const std::string& secret) {
    global_init();
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return std::unexpected(std::string("OFFLINE"));
    curl_slist* raw = curl_slist_append(nullptr, "content-type: application/json");
    // Keep the request as small as it is: no "Expect: 100-continue" round trip.
    if (raw) raw = curl_slist_append(raw, "Expect:");
    Slist headers(raw, &curl_slist_free_all);
    if (!headers) return std::unexpected(std::string("OFFLINE"));

    const std::string text = dump_json(body);
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    // A plain-http address is only ever the loopback host, which no proxy should carry.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const std::string url = base + path;
    std::string remembered = "OFFLINE";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (requests_cancelled.load()) return std::unexpected(std::string("OFFLINE"));
        Exchange ex;
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        CURLcode rc = curl_easy_perform(h);
        // Not sent, no response, or a body that broke off: the next attempt, nothing learnt.
        if (rc != CURLE_OK) continue;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status <= 299) return StoreResponse{std::move(ex.body), std::move(ex.headers)};
        std::string reason = reason_text(ex.body);
        if (reveals(reason, secret)) reason = "SERVER_ERROR";
        if (status >= 400 && status <= 499) return std::unexpected(std::move(reason));
        remembered = std::move(reason);
    }
    return std::unexpected(std::move(remembered));
}

}  // namespace kalemo::kho
