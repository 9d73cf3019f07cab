#pragma once
// Test fixtures: a loopback HTTP server speaking the store protocol, and a writer of
// store archives. Plain HTTP on 127.0.0.1 with an ephemeral port; each connection gets
// one answer; the server refuses requests past its bound and stops by itself when idle.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kalemo::kho::testing {

struct HttpRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    nlohmann::json json;  // the body parsed, or discarded
};

struct HttpResponse {
    enum class Mode {
        normal,
        stall,        // headers never come; held until released or the client gives up
        broken_body,  // announces more body than it sends, then closes
        drop,         // closes without answering
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Mode mode = Mode::normal;
    std::string reason;  // the status line's phrase; empty: "OK" below 400, "Error" from 400
};

class LoopbackServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    explicit LoopbackServer(Handler handler, std::size_t max_requests = 2000);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string base() const;
    // Lets every stalled answer (and later ones) go on as normal answers.
    void release_stalls();

private:
    void accept_loop();
    void serve(int fd);

    Handler m_handler;
    std::size_t m_max_requests;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_served{0};
    std::mutex m_mutex;
    std::condition_variable m_released_cv;
    bool m_released = false;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// Gzip of "KQB1" followed by the entries.
std::string make_archive(const std::vector<std::pair<std::string, std::string>>& entries);
std::string gzip(const std::string& raw);
std::string sha256_of(const std::string& bytes);

// The store server: catalogues, index archives and item payloads by kind and obj, with a
// hook that may answer a request first. Every request is logged.
class FakeStore {
public:
    FakeStore();
    std::string base() const { return m_server.base(); }
    LoopbackServer& server() { return m_server; }

    const std::string token = "tok-3b1f-never-shown";

    void set_catalog(const std::string& kind, nlohmann::json catalog);
    void set_index(const std::string& kind, std::string archive);
    // ph empty: no "x-kq-ph" header.
    void set_item(const std::string& obj, std::string payload, std::string ph = {});
    void set_hook(std::function<std::optional<HttpResponse>(const HttpRequest&)> hook);

    std::size_t count(const std::string& path, const std::string& key = {}, const std::string& value = {});
    std::vector<HttpRequest> log();

private:
    HttpResponse handle(const HttpRequest& request);

    std::mutex m_mutex;
    std::map<std::string, std::string> m_catalogs, m_indexes;
    std::map<std::string, std::pair<std::string, std::string>> m_items;
    std::function<std::optional<HttpResponse>(const HttpRequest&)> m_hook;
    std::vector<HttpRequest> m_log;
    LoopbackServer m_server;
};

}  // namespace kalemo::kho::testing
