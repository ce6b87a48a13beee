#pragma once

#include <cstddef>

namespace Server {

struct HttpParserLimits {
    // The request line and every header line, line ends included.
    std::size_t maxHeaderBytes = 8 * 1024;
    std::size_t maxHeaderCount = 64;
    std::size_t maxBodyBytes = 64 * 1024;
};

struct HttpServerLimits {
    HttpParserLimits parser;
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 16;
    // From a request's first byte to its last.
    int readTimeoutMs = 5000;
    // From a response's first byte to its last.
    int writeTimeoutMs = 10000;
    // A connection with no request under way.
    int idleTimeoutMs = 5000;
};

}  // namespace Server
