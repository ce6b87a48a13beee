// Feeds arbitrary bytes to the HTTP request parser as one connection's stream, request after
// request. Besides the sanitizers it checks that the parser never holds more than its limits
// allow, that what it accepts is what it was sent, and that the stream read in pieces of any size
// gives the very same requests as read at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpRequestParser.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

using Server::HttpParserLimits;
using Server::HttpRequestParser;
using State = HttpRequestParser::State;

// Small enough that the fuzzer reaches every bound.
constexpr HttpParserLimits kLimits{512, 12, 300};

struct Outcome {
    State state;
    int status;
    std::string method, target, path, query, body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool keepAlive, expectContinue;
    bool operator==(const Outcome&) const = default;
};

void CheckBounds(const HttpRequestParser& parser) {
    // The request line is kept twice over (target, and path with query).
    FUZZ_CHECK(parser.bufferedBytes() <= 2 * kLimits.maxHeaderBytes + kLimits.maxBodyBytes);
}

void CheckRequest(const HttpRequestParser& parser) {
    const auto& req = parser.request();
    FUZZ_CHECK(!req.method.empty() && !req.target.empty() && req.target.front() == '/');
    FUZZ_CHECK(req.target.starts_with(req.path));
    FUZZ_CHECK(req.headers.size() <= kLimits.maxHeaderCount);
    FUZZ_CHECK(req.body.size() <= kLimits.maxBodyBytes);
    for (const auto& [name, value] : req.headers) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(std::none_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || c == ':' || c == ' ';
        }));
        FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
    }
    const std::string* length = req.Header("content-length");
    FUZZ_CHECK(length != nullptr ? std::stoull(*length) == req.body.size() : req.body.empty());
    FUZZ_CHECK(req.Header("transfer-encoding") == nullptr);
}

// Reads the stream through one parser; `piece` gives the size of each write (0: the rest).
template <class Piece>
std::vector<Outcome> Read(std::string_view stream, Piece piece) {
    std::vector<Outcome> outcomes;
    HttpRequestParser parser(kLimits);
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t n = piece();
        n = n == 0 ? stream.size() - at : std::min(n, stream.size() - at);
        std::string_view chunk = stream.substr(at, n);
        at += n;
        while (!chunk.empty()) {
            const std::size_t used = parser.Feed(chunk);
            FUZZ_CHECK(used <= chunk.size());
            CheckBounds(parser);
            chunk.remove_prefix(used);
            if (parser.state() == State::Head || parser.state() == State::Body) {
                FUZZ_CHECK(chunk.empty());
                continue;
            }
            FUZZ_CHECK(parser.Feed(chunk) == 0);
            const auto& req = parser.request();
            outcomes.push_back({parser.state(), parser.errorStatus(), req.method, req.target,
                                req.path, req.query, req.body, req.headers, req.keepAlive,
                                req.expectContinue});
            if (parser.state() == State::Failed) {
                const int s = parser.errorStatus();
                FUZZ_CHECK(s == 400 || s == 413 || s == 414 || s == 417 || s == 431 || s == 501 ||
                           s == 505);
                FUZZ_CHECK(!parser.errorReason().empty());
                // A connection ends at its first bad request.
                return outcomes;
            }
            CheckRequest(parser);
            parser.Reset();
            FUZZ_CHECK(parser.bufferedBytes() == 0 && !parser.started());
        }
    }
    return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte seeds the piece sizes.
    std::uint32_t seed = data[0] | 1u;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto whole = Read(stream, [] { return std::size_t{0}; });
    const auto pieces = Read(stream, [&seed] {
        seed = seed * 1103515245u + 12345u;
        return std::size_t{1} + (seed >> 16) % 17;
    });
    FUZZ_CHECK(whole == pieces);
    return 0;
}
