/*
 * Serves canned responses over loopback HTTP from one background thread, which handles connections
 * one after another. The constructor binds and listens before it starts the thread, so a client
 * can connect as soon as the object exists. For each connection the thread reads the request head,
 * records it, looks up the route by path and writes the answer in the framing the route asks for,
 * then closes. Routes and recorded requests are shared with the test's threads under one mutex. A
 * pipe watched by each wait for input lets the destructor interrupt the thread.
 */
#include "support/test_http_server.h"

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::testing {

namespace {

std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// send may take only part of the bytes, so loop until none remain. MSG_NOSIGNAL turns a closed
// peer into an error return, where SIGPIPE would by default end the whole test process.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

// Expects the head without its final blank line. For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and
// 10, so the target is the 6 characters from offset 4. With no second space, substr clamps the
// length and the target runs to the end of the line.
ReceivedRequest parseHead(std::string_view head) {
    ReceivedRequest request;
    auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = std::string(requestLine.substr(0, firstSpace));
    if (firstSpace != std::string_view::npos) {
        request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    }
    // The last header line has no line break after it, so a failed search means one more line to
    // take before the loop ends.
    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return request;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Header names compare without regard to case. The lengths must match first, as
        // strncasecmp would otherwise accept a mere prefix; of duplicate headers the first wins.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    }
    return std::nullopt;
}

TestHttpServer::TestHttpServer() {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers can run side by side; getsockname below
    // writes the chosen one back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw std::runtime_error("bind/listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because run() uses the listener and the pipe at once.
    thread_ = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer() {
    // The byte is never read, so the pipe stays readable and every later waitReadable also returns
    // false. Join before closing, or the thread could poll descriptors already closed or reused.
    const char stop = 'x';
    (void)!::write(wakeWrite_, &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void TestHttpServer::route(const std::string& path, CannedResponse response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::string TestHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Returns a copy, so the caller can inspect it while the thread goes on recording.
std::vector<ReceivedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Waits until `fd` can be read; false once the server is told to stop.
bool TestHttpServer::waitReadable(int fd) const {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The pipe is checked first, so a stop wins over a connection that is readable too.
        if (ready < 0 || (fds[1].revents & POLLIN)) return false;
        // Any event counts, including a hang-up or error, so that the following call on the
        // descriptor reports it.
        if (fds[0].revents) return true;
    }
}

void TestHttpServer::run() {
    while (waitReadable(listener_)) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

void TestHttpServer::serve(int connection) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        if (!waitReadable(connection)) return;
        char buffer[4096];
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        received.append(buffer, static_cast<size_t>(n));
        // Searches all the bytes so far, since the blank line may be split between two reads.
        headEnd = received.find("\r\n\r\n");
    }
    ReceivedRequest request = parseHead(std::string_view(received).substr(0, headEnd));
    // The query is cut off for the route lookup only; the recorded target keeps it.
    std::string path = request.target.substr(0, request.target.find('?'));

    CannedResponse response;
    {
        std::lock_guard lock(mutex_);
        // Recorded before anything is sent, so a client that has its answer will find the request
        // in requests().
        requests_.push_back(request);
        auto it = routes_.find(path);
        if (it != routes_.end()) {
            // Copied, so the lock is not held during a slow send or a stall.
            response = it->second;
        } else {
            response.status = 404;
        }
    }

    if (response.stall) {
        // Hold on until the client closes (or the server stops).
        char buffer[256];
        while (waitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // These responses carry no body in HTTP, so neither framing header is added for them.
    const bool bodyless = response.status == 204 || response.status == 304 || request.method == "HEAD";
    if (!bodyless && response.framing == Framing::length) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    if (!bodyless && response.framing == Framing::chunked) head += "Transfer-Encoding: chunked\r\n";
    // Each connection serves one request. Without a length or chunked framing, the close itself
    // marks the end of the body.
    head += "Connection: close\r\n\r\n";
    if (!sendAll(connection, head) || bodyless) return;
    if (response.dropMidBody) {
        // With length framing, a 10-byte body is announced as 10 but only 5 bytes arrive before
        // the close.
        sendAll(connection, std::string_view(response.body).substr(0, response.body.size() / 2));
        return;
    }
    if (response.framing != Framing::chunked) {
        sendAll(connection, response.body);
        return;
    }
    constexpr std::size_t kChunk = 8192;
    std::string_view rest = response.body;
    while (!rest.empty()) {
        const std::string_view chunk = rest.substr(0, kChunk);
        rest.remove_prefix(chunk.size());
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        if (!sendAll(connection, size) || !sendAll(connection, chunk) || !sendAll(connection, "\r\n")) return;
    }
    // The zero-size chunk ends the body; for an empty body it is the only one sent.
    sendAll(connection, "0\r\n\r\n");
}

}  // namespace qb::testing
