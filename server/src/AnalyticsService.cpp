/*
 * Takes analytics events posted over HTTP, checks them strictly and appends the accepted ones to a
 * file, one line of JSON per event. A request passes the path check, the size limit, a token
 * bucket per peer, the decoder and the append, in that order, and the first step that fails
 * decides the status. Buckets, counters, log budget and output stream share one mutex, which Post
 * takes before the first check and holds until it returns.
 */
#include "server/AnalyticsService.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "TokenBucket.h"
#include "engine/Log.h"

namespace Server {

namespace {

constexpr std::size_t kMaxNameBytes = 64;
// Whatever the configured limit, the decoder reads no more: nesting costs stack.
constexpr std::size_t kMaxDecodedBytes = 16 * 1024;
constexpr std::size_t kMaxStringValueBytes = 64;
// Refusals come from outside: a few lines a second, the rest summed up.
constexpr int kLogLinesPerSecond = 10;
// Below this many buckets the map is never swept.
constexpr std::size_t kFirstBucketPrune = 1024;

// Default clock for the buckets and the log window. It is steady, so a change of the system time
// can neither refill a bucket nor stall the window.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Calendar time, used just for the stored 'received' field: a steady clock's arbitrary start would
// mean nothing to a reader of the file.
std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The ranges are compared by hand, so the locale has no say, and a name that passes needs no
// escaping in JSON.
bool IsEventName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Without an error the body is {}, otherwise an object such as {"error":"too many events"}. dump
// throws on broken UTF-8 here, so the error must be fixed text or numbers, not bytes from the
// request.
HttpResponse Reply(int status, const std::string& error = {}) {
    HttpResponse res;
    res.status = status;
    res.body = error.empty() ? std::string("{}") : nlohmann::json{{"error", error}}.dump();
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
}

}  // namespace

// Stops at the first fault with its reason in error; on success error is left untouched.
std::optional<AnalyticsEvent> DecodeAnalyticsEvent(std::string_view body, std::string& error) {
    if (body.size() > kMaxDecodedBytes) {
        error = "too large";
        return std::nullopt;
    }
    // The false turns exceptions off: bad input comes back as a discarded value.
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    AnalyticsEvent event;
    bool named = false;
    // The parser has already merged repeated keys, so each key turns up once.
    for (const auto& [key, value] : json.items()) {
        if (key == "event") {
            // get_ref throws on a value of another type, so is_string has to come first.
            if (!value.is_string() || !IsEventName(value.get_ref<const std::string&>())) {
                error = "'event' is not an event name";
                return std::nullopt;
            }
            event.name = value.get<std::string>();
            named = true;
        } else if (key == "data") {
            if (!value.is_object() || value.size() > 2) {
                error = "'data' is not an object of arg0 and arg1";
                return std::nullopt;
            }
            for (const auto& [arg, argValue] : value.items()) {
                if (arg != "arg0" && arg != "arg1") {
                    error = "'data' holds a key other than arg0 and arg1";
                    return std::nullopt;
                }
                // Fractions, null, arrays and nested objects fail here, so stored data is one
                // level deep. String length counts UTF-8 bytes: 64 ASCII letters fit, 33 two-byte
                // letters make 66 and do not.
                const bool fits =
                    argValue.is_number_integer() || argValue.is_boolean() ||
                    (argValue.is_string() &&
                     argValue.get_ref<const std::string&>().size() <= kMaxStringValueBytes);
                if (!fits) {
                    error =
                        "'data' holds a value that is not an integer, a boolean or a short "
                        "string";
                    return std::nullopt;
                }
            }
            // An empty object counts as no data at all.
            if (!value.empty()) {
                // Dumped with replacements: a broken UTF-8 string cannot make a broken line.
                event.dataJson =
                    value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            }
        } else {
            error = "unknown key";
            return std::nullopt;
        }
    }
    if (!named) {
        error = "no 'event'";
        return std::nullopt;
    }
    return event;
}

// The constructor alone sets path, limits and clock, which is why Post can read the clock before
// it locks. Stream, buckets, counters and log fields change under the mutex.
struct AnalyticsService::Impl {
    std::filesystem::path path;
    AnalyticsLimits limits;
    Clock clock;

    mutable std::mutex mutex;
    std::ofstream out;
    bool openFailed = false;
    // Keyed by the peer text of the request; requests with an empty peer share one bucket.
    std::unordered_map<std::string, TokenBucket> buckets;
    std::size_t pruneBucketsAt = kFirstBucketPrune;
    AnalyticsCounters counters;
    std::int64_t logWindowMs = 0;
    int logLines = 0;
    long long logSuppressed = 0;

    // Under the lock.
    void Note(const std::string& line, std::int64_t now) {
        // No timer runs: the sum of dropped lines is written by the first note that comes a second
        // or more after the window began. Of 25 notes in one window 10 are logged, and the next
        // window opens with "15 more lines".
        if (now - logWindowMs >= 1000) {
            if (logSuppressed > 0) {
                Engine::Log::Warning("Server: " + std::to_string(logSuppressed) +
                                     " more lines about analytics suppressed");
            }
            logWindowMs = now;
            logLines = 0;
            logSuppressed = 0;
        }
        if (logLines < kLogLinesPerSecond) {
            ++logLines;
            Engine::Log::Warning(line);
        } else {
            ++logSuppressed;
        }
    }

    // Needs the lock. The caller raises the specific counter, this one the total.
    HttpResponse Refuse(int status, const std::string& reason, const std::string& peer,
                        std::int64_t now) {
        ++counters.refused;
        Note("Server: refused an analytics event from " + (peer.empty() ? "a client" : peer) +
                 " (" + std::to_string(status) + "): " + reason,
             now);
        return Reply(status, reason);
    }

    void PruneBuckets(std::int64_t now) {
        // After a sweep the next one waits until the map has doubled: with 3000 buckets left it
        // comes at 6000, which spreads the cost of the walk over many new peers.
        if (buckets.size() < pruneBucketsAt) {
            return;
        }
        for (auto it = buckets.begin(); it != buckets.end();) {
            it = it->second.Full(now) ? buckets.erase(it) : std::next(it);
        }
        pruneBucketsAt = std::max(kFirstBucketPrune, 2 * buckets.size());
    }

    // Under the lock. Opened on first use and again after a failed write.
    bool Append(const std::string& line) {
        if (!out.is_open()) {
            out.open(path, std::ios::app | std::ios::binary);
            if (!out) {
                // A failed stream keeps its error state; a new one lets the next event try to open
                // the file again.
                out = std::ofstream();
                return false;
            }
        }
        out << line << '\n';
        // Flushed line by line, so that a write error shows while Post can still answer 503.
        out.flush();
        if (!out) {
            out = std::ofstream();
            return false;
        }
        return true;
    }
};

AnalyticsService::AnalyticsService(std::filesystem::path path, AnalyticsLimits limits, Clock clock)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->limits = limits;
    // A clock passed in must count milliseconds, as Note compares its differences with 1000.
    impl_->clock = clock ? std::move(clock) : Clock(SteadyMs);
}

AnalyticsService::~AnalyticsService() = default;

void AnalyticsService::Register(HttpServer& server) {
    // The handler keeps this, so the service must outlive the route's use.
    server.Route("POST", "/analytics", [this](const HttpRequest& req) { return Post(req); });
}

HttpResponse AnalyticsService::Post(const HttpRequest& req) {
    Impl& m = *impl_;
    const std::int64_t now = m.clock();
    std::lock_guard lock(m.mutex);
    // An empty path turns collection off; such requests touch neither counters nor log.
    if (m.path.empty()) {
        return Reply(404, "no analytics are collected here");
    }
    // Comes before the bucket, so an oversize body costs its peer no token.
    if (req.body.size() > static_cast<std::size_t>(m.limits.maxBodyBytes)) {
        ++m.counters.oversize;
        return m.Refuse(
            413, "the event is larger than " + std::to_string(m.limits.maxBodyBytes) + " bytes",
            req.peer, now);
    }
    // Sweeps before the lookup, as it could otherwise erase the bucket that the iterator below
    // points to.
    m.PruneBuckets(now);
    auto [it, fresh] = m.buckets.try_emplace(req.peer);
    if (fresh) {
        it->second.Reset(m.limits.perSecond, m.limits.burst, now);
    }
    // The token is spent before decoding, so malformed events use up the rate too.
    if (!it->second.Take(now)) {
        ++m.counters.rateLimited;
        HttpResponse res = m.Refuse(429, "too many events", req.peer, now);
        res.headers.emplace_back("Retry-After", std::to_string(it->second.SecondsToWait()));
        return res;
    }
    std::string error;
    const std::optional<AnalyticsEvent> event = DecodeAnalyticsEvent(req.body, error);
    if (!event) {
        ++m.counters.malformed;
        return m.Refuse(400, error, req.peer, now);
    }
    // Keys are kept sorted, so a line reads {"data":{"arg0":3},"event":"jump","received":1000}.
    // dataJson is parsed back to nest as an object instead of a quoted string.
    nlohmann::json line = {{"received", WallMs()}, {"event", event->name}};
    if (!event->dataJson.empty()) {
        line["data"] = nlohmann::json::parse(event->dataJson);
    }
    if (!m.Append(line.dump())) {
        // Not counted as refused, since the event itself was valid.
        ++m.counters.writeFailures;
        m.Note("Server: cannot append to the analytics file " + m.path.string(), now);
        return Reply(503, "the event could not be stored");
    }
    ++m.counters.accepted;
    return Reply(202);
}

AnalyticsCounters AnalyticsService::counters() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counters;
}

}  // namespace Server
