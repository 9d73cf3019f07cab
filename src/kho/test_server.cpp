/*
 * Provides an HTTP server on the loopback address for tests, helpers that build archives, and a
 * fake store on top of them. LoopbackServer's acceptor starts one thread per connection; that
 * thread reads one request, asks the handler for a response, sends it and closes. FakeStore logs
 * each request, lets an optional hook answer first and otherwise serves the data it was given.
 * Handlers run on connection threads, possibly several at once, so the state they use needs a
 * lock.
 */
#include "kho/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "kho/archive.hpp"
#include "lib/file_types.hpp"

namespace kalemo::kho::testing {

namespace {

// The server stops accepting after this long without a connection, so a test that
// forgets it cannot leave it running.
constexpr auto idle_limit = std::chrono::seconds(120);
// A stalled answer is held at most this long.
constexpr auto stall_limit = std::chrono::seconds(30);

// send may take only part of the data, so the loop continues from what was accepted. MSG_NOSIGNAL
// turns a vanished client into an error return; otherwise SIGPIPE could end the test process.
bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Gives nullopt when the client closes early, the start line is malformed or a size limit is
// passed; serve then closes the connection without an answer.
std::optional<HttpRequest> read_request(int fd) {
    std::string data;
    char buffer[8192];
    std::size_t header_end = std::string::npos;
    // A header may arrive in pieces of any size, so the search for the blank line is repeated
    // after each read.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > 65536) return std::nullopt;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequest request;
    std::string head = data.substr(0, header_end);
    auto line_end = head.find("\r\n");
    std::string start = head.substr(0, line_end);
    auto sp1 = start.find(' '), sp2 = start.rfind(' ');
    // Two separate spaces are needed. In "POST /v3/kho/item HTTP/1.1" they are at 4 and 17, so the
    // path is the 12 characters from 5 on.
    if (sp1 == std::string::npos || sp2 <= sp1) return std::nullopt;
    request.path = start.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        auto next = head.find("\r\n", pos);
        std::string line = head.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? head.size() : next + 2;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Lower-cased so that tests can look a header up however the client spelled it; a repeated
        // header keeps its last value.
        const std::string name = ascii_lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers[name] = value;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
    if (length > (1u << 20)) return std::nullopt;
    // The read that completed the header may already have brought part of the body, so that part
    // is kept and the loop fetches the rest.
    request.body = data.substr(header_end + 4);
    while (request.body.size() < length) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    // With exceptions switched off, a body that is not JSON gives a discarded value, for which
    // is_object() is false. An exception here would leave the connection thread and end the
    // process.
    request.json = nlohmann::json::parse(request.body, nullptr, false);
    return request;
}

std::string status_line(int status, const std::string& reason) {
    // An explicit reason wins. Without one, 503 gives "HTTP/1.1 503 Error", and a redirect such as
    // 302 gets "OK".
    const std::string phrase = !reason.empty() ? reason : status < 400 ? "OK" : "Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + phrase + "\r\n";
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, std::size_t max_requests)
    : m_handler(std::move(handler)), m_max_requests(max_requests) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers can run side by side; getsockname
    // below reads the number back.
    address.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 128) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the listening socket. Clients can connect even before
    // the thread runs, since the socket is already listening.
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    // The order matters. The flag and the release let waiting threads finish, and joining the
    // acceptor guarantees that no connection thread is added after the list is taken. The
    // listening socket is closed last because the acceptor polls it.
    m_stop = true;
    release_stalls();
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        // Moved out so that the joins run without the mutex, which a stalled serve needs to leave
        // its wait.
        connections = std::move(m_connections);
    }
    for (auto& t : connections) t.join();
    ::close(m_listen);
}

std::string LoopbackServer::base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void LoopbackServer::release_stalls() {
    std::lock_guard lock(m_mutex);
    // Stays set, so answers that stall later go out at once too.
    m_released = true;
    m_released_cv.notify_all();
}

void LoopbackServer::accept_loop() {
    auto last = std::chrono::steady_clock::now();
    while (!m_stop && std::chrono::steady_clock::now() - last < idle_limit) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms timeout bounds how long a stop request goes unnoticed.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        last = std::chrono::steady_clock::now();
        // Connections beyond the limit are closed without an answer, but they still count as
        // activity for the idle limit.
        if (++m_served > m_max_requests) {
            ::close(fd);
            continue;
        }
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::serve(int fd) {
    auto request = read_request(fd);
    if (!request) return;
    HttpResponse response = m_handler(*request);
    // The caller closes the socket, so the client sees the connection end without a response.
    if (response.mode == HttpResponse::Mode::drop) return;
    if (response.mode == HttpResponse::Mode::stall) {
        std::unique_lock lock(m_mutex);
        // The wait gives up the mutex, so other connections and release_stalls can go on.
        m_released_cv.wait_for(lock, stall_limit, [&] { return m_released || m_stop.load(); });
        // A released stall goes on to send its normal response; one that timed out or was stopped
        // sends nothing.
        if (m_stop || !m_released) return;
    }
    std::string out = status_line(response.status, response.reason);
    std::size_t announced = response.body.size();
    // A body of 14 bytes is announced as 1014, so the client finds the connection closed before
    // the promised length is reached.
    if (response.mode == HttpResponse::Mode::broken_body) announced += 1000;
    out += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n";
    // Sent one by one in the given order, so a test can repeat a name.
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + response.body;
    send_all(fd, out);
    ::shutdown(fd, SHUT_WR);
}

std::string gzip(const std::string& raw) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so the single Z_FINISH call below can complete without a
    // loop; the buffer is then cut to the bytes written.
    std::string out(deflateBound(&zs, raw.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// After the four-byte mark come the entries, with no count and no end mark. The single entry ("a",
// "hi") takes 4 + 4 + 1 + 8 + 2 = 19 bytes before compression.
std::string make_archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string raw = "KQB1";
    // Writes the lowest byte first, whatever the machine's byte order: le(258, 4) gives 02 01 00
    // 00.
    auto le = [&](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) raw += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    for (const auto& [name, data] : entries) {
        le(name.size(), 4);  // name length
        raw += name;
        le(data.size(), 8);  // data length
        raw += data;
    }
    return gzip(raw);
}

std::string sha256_of(const std::string& bytes) {
    return sha256_hex({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

FakeStore::FakeStore() : m_server([this](const HttpRequest& r) { return handle(r); }) {}

void FakeStore::set_catalog(const std::string& kind, nlohmann::json catalog) {
    std::lock_guard lock(m_mutex);
    m_catalogs[kind] = catalog.dump();
}

void FakeStore::set_index(const std::string& kind, std::string archive) {
    std::lock_guard lock(m_mutex);
    m_indexes[kind] = std::move(archive);
}

void FakeStore::set_item(const std::string& obj, std::string payload, std::string ph) {
    std::lock_guard lock(m_mutex);
    m_items[obj] = {std::move(payload), std::move(ph)};
}

void FakeStore::set_hook(std::function<std::optional<HttpResponse>(const HttpRequest&)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

// An empty key counts requests without "part", a key alone those that have it, and a key with a
// value those where it equals that text. After one catalogue and one index request on the same
// path, the empty key gives 1, and so does "part" with "index".
std::size_t FakeStore::count(const std::string& path, const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& r : m_log) {
        if (r.path != path) continue;
        if (!key.empty()) {
            if (!r.json.is_object() || !r.json.contains(key)) continue;
            if (!value.empty() && r.json[key] != value) continue;
        } else if (r.json.is_object() && r.json.contains("part")) {
            continue;  // a plain catalogue count leaves the index requests out
        }
        ++n;
    }
    return n;
}

std::vector<HttpRequest> FakeStore::log() {
    std::lock_guard lock(m_mutex);
    // A copy, so the caller can look through it while the server goes on logging.
    return m_log;
}

HttpResponse FakeStore::handle(const HttpRequest& request) {
    std::function<std::optional<HttpResponse>(const HttpRequest&)> hook;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the hook and the token check, so requests answered by either are counted
        // too.
        m_log.push_back(request);
        // Copied so that it runs without the mutex: a hook may call count or set_item, and one
        // that blocks does not hold up other requests.
        hook = m_hook;
    }
    if (hook)
        if (auto answer = hook(request)) return *answer;
    const auto& j = request.json;
    auto text = [&](const char* key) {
        // A missing member and one that is not a text both read as "", which spares the lookups
        // below any type checks.
        return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    if (text("token") != token) return {.status = 401, .body = R"({"reason":"BAD_TOKEN"})"};
    std::lock_guard lock(m_mutex);
    if (request.path == "/v3/kho/catalog") {
        // Catalogue and index share one path; only "part" set to "index" selects the archive.
        const auto& table = text("part") == "index" ? m_indexes : m_catalogs;
        if (auto it = table.find(text("kind")); it != table.end()) return {.body = it->second};
        return {.status = 404, .body = R"({"reason":"NOT_FOUND"})"};
    }
    if (request.path == "/v3/kho/item") {
        if (auto it = m_items.find(text("obj")); it != m_items.end()) {
            HttpResponse response{.body = it->second.first};
            // An item stored with an empty ph is sent without the header.
            if (!it->second.second.empty()) response.headers.push_back({"X-KQ-PH", it->second.second});
            return response;
        }
        return {.status = 404, .body = R"({"reason":"NOT_FOUND"})"};
    }
    return {.status = 404, .body = "no such path"};
}

}  // namespace kalemo::kho::testing
