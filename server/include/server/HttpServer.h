#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/HttpLimits.h"
#include "server/HttpRequestParser.h"

namespace Server {

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A small HTTP/1.1 server on one thread of its own: non-blocking sockets under epoll, one request
// at a time per connection (keep-alive, no pipelining ahead of the answer), every buffer and every
// wait bounded by its limits. At its connection bound a newcomer takes the place of the quietest
// connection, so that slow or idle clients cannot keep everybody else out.
class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(HttpServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Before Start. An exact path, or with Prefix every path that starts with it. GET routes
    // answer HEAD too.
    void Route(std::string method, std::string path, Handler handler);
    void RoutePrefix(std::string method, std::string prefix, Handler handler);

    // Port 0 picks a free one. False with a log line when the address cannot be bound, taken by
    // another listener included.
    bool Start(const std::string& host, int port);
    int port() const;
    void Stop();

    // Counters since Start, readable from any thread.
    struct Stats {
        int connections = 0;
        std::uint64_t accepted = 0;
        std::uint64_t refusedPerAddress = 0;
        std::uint64_t evicted = 0;
        std::uint64_t timedOut = 0;
        std::uint64_t badRequests = 0;
        // The most any one connection's parser held at once.
        std::size_t largestParserBuffer = 0;
    };
    Stats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Server
