#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread, one connection
// at a time, canned answers per path, every request recorded.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qb::testing {

// How the end of a body is told: by its announced length, by a last chunk, or
// only by the connection closing.
enum class Framing { length, chunked, close };

struct CannedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // framing and Connection headers are added
    std::string body;
    // Announce the whole body, send only its first half, then close the connection.
    bool dropMidBody = false;
    // Never answer; hold the connection until the client gives up.
    bool stall = false;
    Framing framing = Framing::length;
};

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    // The value of the first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Paths without a route answer 404 with an empty body.
    void route(const std::string& path, CannedResponse response);
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;
    std::vector<ReceivedRequest> requests() const;

private:
    void run();
    void serve(int connection);
    bool waitReadable(int fd) const;

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, CannedResponse> routes_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace qb::testing
