#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/HttpServer.h"

namespace Server {

struct AnalyticsLimits {
    // Bodies over this are refused (the HTTP side's own bound still applies first).
    int maxBodyBytes = 2048;
    // Events one client address (IPv4, or IPv6 /64) may post: a token bucket.
    double perSecond = 5;
    double burst = 60;
};

struct AnalyticsCounters {
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;  // every refusal, the three below included
    std::uint64_t oversize = 0;
    std::uint64_t rateLimited = 0;
    std::uint64_t malformed = 0;
    std::uint64_t writeFailures = 0;
};

// One game event as a client posts it: {"event": NAME, "data": {"arg0": V, "arg1": V}} with
// "data" optional, NAME 1 to 64 characters of A-Za-z0-9 . _ - and each value an integer, a
// boolean or a string of at most 64 bytes.
struct AnalyticsEvent {
    std::string name;
    // The "data" object as compact JSON text; empty when there was none.
    std::string dataJson;
};

// Nullopt, with why in `error`, for anything else.
std::optional<AnalyticsEvent> DecodeAnalyticsEvent(std::string_view body, std::string& error);

// POST /analytics: each accepted event is appended as one JSON line to the file the server's
// configuration names. Handlers run on the HTTP thread; counters may be read from any.
class AnalyticsService {
public:
    // Milliseconds on a monotonic clock; tests pass their own to step time by hand.
    using Clock = std::function<std::int64_t()>;

    // An empty path collects nothing: the route answers 404.
    AnalyticsService(std::filesystem::path path, AnalyticsLimits limits = {}, Clock clock = {});
    ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    // Routes POST /analytics to this service, which must outlive the server's thread.
    void Register(HttpServer& server);
    HttpResponse Post(const HttpRequest& req);

    AnalyticsCounters counters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Server
