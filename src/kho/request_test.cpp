/*
 * Runs post_json against servers on the loopback address and checks retries, error reasons,
 * headers, token filtering and cancellation. Scripted plays a list of answers and counts the
 * attempts, so a test can tell a final answer from a retried one by comparing that count as well
 * as the error. Server handlers run on connection threads, so what they share with the test body
 * is atomic or guarded by a mutex. The cancellation test changes a process-wide switch and has to
 * set it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "kho/request.hpp"
#include "kho/test_server.hpp"
#include "lib/encoding.hpp"

using namespace kalemo::kho;
using namespace kalemo::kho::testing;
using Mode = HttpResponse::Mode;

namespace {

PostLimits quick() { return {.connect = std::chrono::milliseconds(5000), .total = std::chrono::milliseconds(1500)}; }

// A server that answers attempt n with answers[min(n, last)], counting attempts.
struct Scripted {
    // Declared before the server because members are built in this order and destroyed in reverse:
    // the list and the counter exist before the first connection and until the server has joined
    // its threads. The list needs at least one answer, since size() - 1 would wrap on an empty
    // one.
    std::vector<HttpResponse> answers;
    std::atomic<std::size_t> attempts{0};
    LoopbackServer server{[this](const HttpRequest&) {
        // The old value is this attempt's index. With two answers, three attempts use the indices
        // 0, 1 and 1, so the last answer repeats.
        std::size_t n = attempts++;
        return answers[std::min(n, answers.size() - 1)];
    }};
    explicit Scripted(std::vector<HttpResponse> a) : answers(std::move(a)) {}
};

std::string body_text(const StoreResponse& r) { return {r.body.begin(), r.body.end()}; }

}  // namespace

// In the third row "oops" yields SERVER_ERROR, and the two dropped attempts bring no reason of
// their own, so the first one stays instead of OFFLINE. In the redirect row the target port
// normally has no listener: following it would end in OFFLINE, while the 302's own body gives
// SERVER_ERROR. A 400 whose body breaks off counts as no readable response, hence three attempts.
TEST(StoreRequest, FailuresAreJudgedAsTheProtocolSays) {
    struct Case {
        const char* what;
        std::vector<HttpResponse> answers;
        std::string error;
        std::size_t attempts;
    } cases[] = {
        {"429 is answered at once", {{.status = 429, .body = R"({"reason":"RATE_LIMIT"})"}}, "RATE_LIMIT", 1},
        {"503 is retried three times",
         {{.status = 503, .body = R"({"error":"KHO_UNAVAILABLE"})"}},
         "KHO_UNAVAILABLE",
         3},
        {"500 then no answer keeps the 500's reason",
         {{.status = 500, .body = "oops"}, {.mode = Mode::drop}},
         "SERVER_ERROR",
         3},
        {"404 with a body that is not JSON", {{.status = 404, .body = "<html>"}}, "SERVER_ERROR", 1},
        {"a reason that is not a text is not replaced by error",
         {{.status = 400, .body = R"({"reason":42,"error":"KHO_QUOTA"})"}},
         "SERVER_ERROR",
         1},
        {"an empty reason", {{.status = 400, .body = R"({"reason":""})"}}, "", 1},
        {"an array body", {{.status = 400, .body = R"(["KHO_QUOTA"])"}}, "SERVER_ERROR", 1},
        {"a 400 whose body breaks off is retried",
         {{.status = 400, .body = R"({"reason":"X")", .mode = Mode::broken_body}},
         "OFFLINE",
         3},
        {"a redirect is retried, not followed",
         {{.status = 302, .headers = {{"Location", "http://127.0.0.1:1/"}}, .body = "{}"}},
         "SERVER_ERROR",
         3},
        {"no answer at all", {{.mode = Mode::drop}}, "OFFLINE", 3},
        {"a stall is cut off by the time limit", {{.mode = Mode::stall}}, "OFFLINE", 3},
    };
    for (auto& c : cases) {
        // A new server for each row starts the count at zero. Its destructor releases stalled
        // answers, so the stall row does not wait out the server's own limit.
        Scripted s(c.answers);
        auto result = post_json({{"kind", "layout"}}, s.server.base(), "/v3/kho/catalog", quick());
        // error() may only be read from a failed result, so an unexpected success ends the test
        // here; the checks below let the remaining rows run.
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_EQ(s.attempts.load(), c.attempts) << c.what;
    }
}

TEST(StoreRequest, SuccessReturnsTheBodyAndOnlyStoreHeaders) {
    // Here "x-kq-bad" has to go because its value holds bytes outside ASCII, and "x-other" because
    // it lacks the prefix. "X-Kq-Two" and "x-kq-two" become one name, and the later value "b"
    // wins.
    Scripted s({{.status = 200,
                 .headers = {{"X-KQ-PH", "Abc123"},
                             {"x-kq-bad", "caf\xc3\xa9"},
                             {"x-other", "1"},
                             {"X-Kq-Two", "a"},
                             {"x-kq-two", "b"}},
                 .body = "payload"}});
    auto result = post_json({{"kind", "layout"}}, s.server.base(), "/v3/kho/item", quick());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(body_text(*result), "payload");
    std::map<std::string, std::string> expected{{"x-kq-ph", "Abc123"}, {"x-kq-two", "b"}};
    // Comparing the whole map also catches headers that should have been left out, such as the
    // Content-Length the server adds.
    EXPECT_EQ(result->headers, expected);

    // A 204 carries no body and still counts as a success.
    Scripted empty(std::vector<HttpResponse>{HttpResponse{.status = 204}});
    auto none = post_json({}, empty.server.base(), "/v3/kho/item", quick());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->body.empty());
}

TEST(StoreRequest, RequestCarriesCompactSortedBodyAndFixedHeaders) {
    HttpRequest seen;
    std::mutex m;
    LoopbackServer server([&](const HttpRequest& r) {
        std::lock_guard lock(m);
        seen = r;
        return HttpResponse{.body = "{}"};
    });
    // The keys are given out of order; nlohmann::json keeps object members sorted, which yields
    // the order expected below.
    nlohmann::json body = {{"token", "t"}, {"kind", "typo"}, {"obj", "o1"}};
    ASSERT_TRUE(post_json(body, server.base(), "/v3/kho/item", quick()));
    std::lock_guard lock(m);
    EXPECT_EQ(seen.path, "/v3/kho/item");
    EXPECT_EQ(seen.body, R"({"kind":"typo","obj":"o1","token":"t"})");
    EXPECT_EQ(seen.headers["content-type"], "application/json");
    EXPECT_EQ(seen.headers["user-agent"], "KalemoFolio/" + std::string(kalemo::config::version));
    // libcurl can add "Expect: 100-continue" to a POST by itself, and this server never sends the
    // interim answer such a request waits for.
    EXPECT_FALSE(seen.headers.contains("expect"));
}

TEST(StoreRequest, AnAddressThatDoesNotParseIsOffline) {
    auto result = post_json({}, "http://[bad", "/v3/kho/catalog", quick());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "OFFLINE");
}

// The server has the token anyway; what matters is that no part of it reaches the page
// through a reason, as a careless server that echoes its request would send it.
std::span<const unsigned char> bytes_of(const std::string& text) {
    // The span does not own the bytes: a temporary string passed in lasts only until the end of
    // the full expression.
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The slice substr(7, 8) has exactly eight characters, the shortest part that counts, while the
// last row has seven and passes. The spaced, reversed, Base64, hex and percent-encoded rows show
// that a plain substring search is not enough.
TEST(StoreRequest, AReasonHoldingAnyPartOfTheTokenIsNotPassedOn) {
    const std::string token = "tok-3b1f-never-shown-9a";
    struct Case {
        std::string reason;
        std::string passed_on;
    } cases[] = {
        {"bad token " + token, "SERVER_ERROR"},
        {"bad token " + token.substr(0, token.size() - 1), "SERVER_ERROR"},
        {"bad token " + token.substr(1), "SERVER_ERROR"},
        {"near " + token.substr(7, 8) + " here", "SERVER_ERROR"},
        {"TOK-3B1F-NEVER-SHOWN-9A", "SERVER_ERROR"},
        {R"({"kind":"layout","token":")" + token + R"("})", "SERVER_ERROR"},
        {"t o k - 3 b 1 f - n e v e r", "SERVER_ERROR"},
        {"bad token " + std::string(token.rbegin(), token.rend()), "SERVER_ERROR"},
        {"bad token " + kalemo::base64_encode(bytes_of(token)), "SERVER_ERROR"},
        {"echo " + kalemo::base64_encode(bytes_of(R"({"token":")" + token + R"("})")), "SERVER_ERROR"},
        {"bad token " + kalemo::hex(bytes_of(token)), "SERVER_ERROR"},
        {"bad token tok%2D3b1f%2Dnever%2Dshown", "SERVER_ERROR"},
        {"bad token %74%6F%6B%2D%33%62%31%66%2D%6E%65%76", "SERVER_ERROR"},
        {"KHO_QUOTA", "KHO_QUOTA"},
        {"RATE_LIMIT retry in 30 s", "RATE_LIMIT retry in 30 s"},
        {"tok-3b1", "tok-3b1"},  // shorter than any part that could identify the token
    };
    for (const auto& c : cases) {
        // dump() escapes the quotes in the row whose reason is itself JSON text.
        nlohmann::json body = {{"reason", c.reason}};
        Scripted s(std::vector<HttpResponse>{HttpResponse{.status = 403, .body = body.dump()}});
        auto result = post_json({{"token", token}}, s.server.base(), "/v3/kho/catalog", quick(), token);
        ASSERT_FALSE(result) << c.reason;
        EXPECT_EQ(result.error(), c.passed_on) << c.reason;
    }
    // A short token is judged whole.
    Scripted s(std::vector<HttpResponse>{HttpResponse{.status = 403, .body = R"({"reason":"bad xyz"})"}});
    // Three characters contain no part of eight, so without the rule for short secrets this reason
    // would get through.
    auto result = post_json({{"token", "xyz"}}, s.server.base(), "/v3/kho/catalog", quick(), "xyz");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "SERVER_ERROR");
}

// At the end of the process a request to a stalled server must not keep it alive for the
// minutes its time limit allows.
TEST(StoreRequest, CancellingStopsARunningRequestAndRefusesLaterOnes) {
    Scripted s({{.mode = Mode::stall}});
    // With ten-minute limits no timeout can be what ends the request.
    const PostLimits patient{.connect = std::chrono::milliseconds(600'000),
                             .total = std::chrono::milliseconds(600'000)};
    auto running = std::async(std::launch::async, [&] {
        return post_json({{"kind", "layout"}}, s.server.base(), "/v3/kho/item", patient);
    });
    while (s.attempts.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The counter rises inside the handler, so by now the request has reached the server and a
    // running transfer is cancelled, not one still to start.
    cancel_all_requests();
    // A hang guard only: without cancelling, the request waits out its ten-minute limit.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto result = running.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "OFFLINE");
    // A cancelled attempt is not followed by a retry.
    EXPECT_EQ(s.attempts.load(), 1u);
    auto later = post_json({{"kind", "layout"}}, s.server.base(), "/v3/kho/item", patient);
    ASSERT_FALSE(later);
    EXPECT_EQ(s.attempts.load(), 1u) << "nothing is sent once cancelled";
    // The switch holds for the whole process; left off, later tests in it would get OFFLINE.
    allow_requests_again();
    s.server.release_stalls();
}
