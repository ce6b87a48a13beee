#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/HttpLimits.h"

namespace Server {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query, not percent-decoded
    std::string path;
    std::string query;
    int versionMinor = 1;                                      // HTTP/1.versionMinor
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    bool keepAlive = true;
    bool expectContinue = false;
    // The client's address as the per-address bounds count it (IPv4, or IPv6 /64); set by the
    // server before the handler runs.
    std::string peer;

    // The first header of that name (lower case), or null.
    const std::string* Header(std::string_view lowerName) const;
};

// Reads one HTTP/1.x request at a time from a byte stream, holding no more than the limits allow:
// a body is taken only when its Content-Length is within the limit, so an oversized one is refused
// before any of it is kept. Only Content-Length bodies; a chunked upload is refused.
class HttpRequestParser {
public:
    enum class State { Head, Body, Complete, Failed };

    explicit HttpRequestParser(HttpParserLimits limits = {});

    // Takes bytes up to the end of the current request (the rest belongs to the next one) or up
    // to the byte where it failed. Returns how many it took; none once complete or failed.
    std::size_t Feed(std::string_view bytes);

    State state() const { return state_; }
    // Some byte of the current request has arrived.
    bool started() const { return headBytes_ > 0; }
    // What a failed request is answered with: 400, 413, 414, 417, 431, 501 or 505, and why.
    int errorStatus() const { return errorStatus_; }
    const std::string& errorReason() const { return errorReason_; }
    // The Content-Length a 413 refused, for the log line.
    unsigned long long refusedBodyBytes() const { return declaredBodyBytes_; }

    const HttpRequest& request() const { return request_; }
    HttpRequest& request() { return request_; }
    // What the parser holds of the current request: partial line, request line, headers, body.
    std::size_t bufferedBytes() const;

    // Ready for the next request on the same connection.
    void Reset();

private:
    bool TakeLine(std::string_view line);
    bool ParseRequestLine(std::string_view line);
    bool ParseHeaderLine(std::string_view line);
    bool FinishHead();
    bool Fail(int status, std::string reason);

    HttpParserLimits limits_;
    State state_ = State::Head;
    HttpRequest request_;
    std::string line_;
    std::size_t headBytes_ = 0;
    bool requestLineSeen_ = false;
    std::size_t bodyRemaining_ = 0;
    unsigned long long declaredBodyBytes_ = 0;
    int errorStatus_ = 0;
    std::string errorReason_;
};

}  // namespace Server
