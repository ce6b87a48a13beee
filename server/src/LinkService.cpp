/*
 * Turns full invite links into short ones and back over HTTP: one route creates a code, one
 * returns its link as JSON and one shows it as a page. Create checks the body and the link, spends
 * a token from the peer's bucket, stores the link and then offers it to the shared store. Both
 * lookup routes go through Impl::Lookup, which asks the local store first and the shared one
 * second. A single mutex covers the store, buckets, counters and log window, and is released
 * around calls into the shared store. SetPublicUrl must run before Create can accept a link.
 */
#include "server/LinkService.h"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "TokenBucket.h"
#include "engine/Log.h"
#include "server/InviteLink.h"

namespace Server {

namespace {

constexpr std::string_view kResolvePath = "/links/";
constexpr std::string_view kPagePath = "/l/";
// Refusals and unknown codes are outside input: a few lines a second, the rest summed up.
constexpr int kLogLinesPerSecond = 10;
constexpr std::size_t kFirstBucketPrune = 1024;

// A steady clock never jumps, so setting the system time neither expires links early nor keeps
// them alive.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HttpResponse Json(const nlohmann::json& body, int status) {
    HttpResponse res;
    res.status = status;
    res.body = body.dump();
    // An answer kept by a cache could outlive the link it describes.
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
}

HttpResponse Error(int status, const std::string& reason) {
    return Json(nlohmann::json{{"error", reason}}, status);
}

HttpResponse Html(std::string body, int status) {
    HttpResponse res;
    res.status = status;
    res.contentType = "text/html; charset=utf-8";
    res.body = std::move(body);
    // The page needs nothing from anywhere: no script, no frame, no outside style or image.
    res.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors "
                             "'none'; base-uri 'none'; form-action 'none'");
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
}

}  // namespace

struct LinkService::Impl {
    LinkLimits limits;
    Clock clock;

    // Guards the mutable state below. The limits and the clock are set in the constructor and read
    // without it.
    mutable std::mutex mutex;
    std::string publicUrl;
    std::string prefix;
    LinkStore store;
    SharedLinkStore shared;
    std::unordered_map<std::string, TokenBucket> buckets;
    std::size_t pruneBucketsAt = kFirstBucketPrune;
    LinkCounters counters;
    std::int64_t logWindowMs = 0;
    int logLines = 0;
    long long logSuppressed = 0;

    // An empty clock is replaced by SteadyMs; passing one lets the caller control time.
    Impl(LinkLimits l, Clock c)
        : limits(l), clock(c ? std::move(c) : Clock(SteadyMs)), store(l.store) {}

    // Under the lock.
    void Note(Engine::LogType type, const std::string& line, std::int64_t now) {
        // Lines are counted in windows of at least a second. Of 25 lines in one window 10 are
        // written and 15 counted, and the first line after it reports the 15. With no later line
        // the summary waits.
        if (now - logWindowMs >= 1000) {
            if (logSuppressed > 0) {
                Engine::Log::Warning("Server: " + std::to_string(logSuppressed) +
                                     " more lines about short links suppressed");
            }
            logWindowMs = now;
            logLines = 0;
            logSuppressed = 0;
        }
        if (logLines < kLogLinesPerSecond) {
            ++logLines;
            Engine::Log::Write(type, line);
        } else {
            ++logSuppressed;
        }
    }

    // Counts, logs and builds the answer in one step. The caller must hold the lock, since the
    // counters and the log window change here.
    HttpResponse Refuse(int status, const std::string& reason, const std::string& peer,
                        std::int64_t now) {
        ++counters.refused;
        Note(Engine::LogType::Warning,
             "Server: refused a short link for " + (peer.empty() ? "a client" : peer) + " (" +
                 std::to_string(status) + "): " + reason,
             now);
        return Error(status, reason);
    }

    // Full buckets say nothing a fresh one would not; dropped now and then to bound the map.
    void PruneBuckets(std::int64_t now) {
        if (buckets.size() < pruneBucketsAt) {
            return;
        }
        for (auto it = buckets.begin(); it != buckets.end();) {
            it = it->second.Full(now) ? buckets.erase(it) : std::next(it);
        }
        // Doubling the surviving size keeps sweeps rare while many buckets are in use: 1500 left
        // means the next sweep comes at 3000, while 200 left means 1024.
        pruneBucketsAt = std::max(kFirstBucketPrune, 2 * buckets.size());
    }

    // The code of a lookup path, or empty when it cannot be one.
    static std::string_view CodeOf(const HttpRequest& req, std::string_view base) {
        std::string_view code = req.path;
        // remove_prefix is undefined past the end of the view, hence the min. That the path really
        // begins with base is left to the route that matched it.
        code.remove_prefix(std::min(code.size(), base.size()));
        return IsLinkCode(code) ? code : std::string_view{};
    }

    // The stored link of a lookup, counted; nothing for a code that is not live.
    std::optional<LinkStore::Entry> Lookup(const HttpRequest& req, std::string_view base) {
        // The order matters: a malformed code goes straight to the unknown count and reaches
        // neither store. The shared store is asked only after the local one has nothing.
        const std::int64_t now = clock();
        const std::string_view code = CodeOf(req, base);
        std::unique_lock lock(mutex);
        const LinkStore::Entry* entry = code.empty() ? nullptr : store.Find(code, now);
        if (entry == nullptr && !code.empty() && shared.get) {
            // Made by another server of the fleet, perhaps; asked without holding the lock.
            lock.unlock();
            auto found = shared.get(std::string(code));
            lock.lock();
            if (found) {
                ++counters.resolved;
                // The shared store gives back just the link and the room, so the current time
                // stands in for the time made. The entry is not added to the local store, and the
                // next lookup here asks again.
                return LinkStore::Entry{found->first, found->second, now};
            }
        }
        if (entry == nullptr) {
            ++counters.unknown;
            Note(Engine::LogType::Info,
                 "Server: " + (req.peer.empty() ? std::string("a client") : req.peer) +
                     " asked for " + (code.empty() ? "a malformed" : "an unknown or expired") +
                     " short link",
                 now);
            return std::nullopt;
        }
        ++counters.resolved;
        // Copied while the lock is still held, because the pointer leads into the store, where a
        // later call may erase the entry.
        return *entry;
    }
};

LinkService::LinkService(LinkLimits limits, Clock clock)
    : impl_(std::make_unique<Impl>(limits, std::move(clock))) {}

LinkService::~LinkService() = default;

// Address and prefix change under one lock, so Create never checks a link against one address and
// answers with another.
void LinkService::SetPublicUrl(std::string publicUrl) {
    std::lock_guard lock(impl_->mutex);
    impl_->publicUrl = std::move(publicUrl);
    impl_->prefix = impl_->publicUrl + std::string(kInvitePath);
}

std::string LinkService::publicUrl() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->publicUrl;
}

std::string LinkService::prefix() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->prefix;
}

// The handlers capture this, so the service must stay in place for as long as the server can call
// them.
void LinkService::Register(HttpServer& server) {
    server.Route("POST", "/links", [this](const HttpRequest& req) { return Create(req); });
    server.RoutePrefix("GET", std::string(kResolvePath),
                       [this](const HttpRequest& req) { return Resolve(req); });
    server.RoutePrefix("GET", std::string(kPagePath),
                       [this](const HttpRequest& req) { return Page(req); });
}

HttpResponse LinkService::Create(const HttpRequest& req) {
    Impl& m = *impl_;
    const std::int64_t now = m.clock();
    std::string error;
    const std::optional<std::string> link = DecodeLinkRequest(req.body, error);
    // Decoding needs no shared state and is done before locking. Even a refusal needs the lock
    // from here on.
    std::unique_lock lock(m.mutex);
    if (!link) {
        return m.Refuse(400, error, req.peer, now);
    }
    const std::optional<std::string> room = InviteRoom(*link, m.prefix, error);
    if (!room) {
        return m.Refuse(400, error, req.peer, now);
    }
    // Must come before the bucket is looked up: a new bucket is full, so a sweep afterwards could
    // erase the one in use and leave the iterator dangling.
    m.PruneBuckets(now);
    auto [bucket, fresh] = m.buckets.try_emplace(req.peer);
    if (fresh) {
        bucket->second.Reset(m.limits.perSecond, m.limits.burst, now);
    }
    // Malformed requests were refused above and cost no token.
    if (!bucket->second.Take(now)) {
        HttpResponse res = m.Refuse(429, "rate limited", req.peer, now);
        res.headers.emplace_back("Retry-After", std::to_string(bucket->second.SecondsToWait()));
        return res;
    }
    const std::optional<std::string> code = m.store.Add(*link, *room, now);
    if (!code) {
        // The token stays spent: a client cannot retry faster against a full store.
        HttpResponse res = m.Refuse(503, "too many short links; try again later", req.peer, now);
        res.headers.emplace_back("Retry-After", "60");
        return res;
    }
    ++m.counters.created;
    Engine::Log::Info("Server: short link " + *code + " made for room " + *room);
    // Built before the lock is released, as it reads publicUrl.
    HttpResponse res =
        Json({{"shortLink", m.publicUrl + std::string(kPagePath) + *code}, {"code", *code}}, 201);
    if (m.shared.put) {
        lock.unlock();
        m.shared.put(*code, *link, *room, m.limits.store.ttlMs);
    }
    return res;
}

// Either function may be left empty; Lookup and Create test for that and skip the shared step.
void LinkService::ShareWith(SharedLinkStore shared) {
    std::lock_guard lock(impl_->mutex);
    impl_->shared = std::move(shared);
}

HttpResponse LinkService::Resolve(const HttpRequest& req) {
    const auto entry = impl_->Lookup(req, kResolvePath);
    if (!entry) {
        return Error(404, "unknown link");
    }
    return Json({{"link", entry->link}}, 200);
}

// Answers with HTML even when nothing is found, as a person in a browser reads it; Resolve gives
// JSON in the same case.
HttpResponse LinkService::Page(const HttpRequest& req) {
    const auto entry = impl_->Lookup(req, kPagePath);
    if (!entry) {
        return Html(ExpiredInvitePage(), 404);
    }
    return Html(InvitePage(entry->room, entry->link), 200);
}

LinkCounters LinkService::counters() const {
    std::lock_guard lock(impl_->mutex);
    LinkCounters c = impl_->counters;
    // The stored figure is the store's size right now, while the other counters are running
    // totals.
    c.stored = impl_->store.size();
    return c;
}

}  // namespace Server
