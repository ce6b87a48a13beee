#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/HttpServer.h"
#include "server/LinkStore.h"

namespace Server {

struct LinkLimits {
    LinkStore::Settings store;
    // Links one client address (IPv4, or IPv6 /64) may make: a token bucket.
    double perSecond = 1.0 / 6.0;
    double burst = 10;
};

struct LinkCounters {
    std::uint64_t created = 0;
    std::uint64_t refused = 0;
    std::uint64_t resolved = 0;
    std::uint64_t unknown = 0;
    std::uint64_t stored = 0;
};

// Where the servers of a fleet share their short links, so that any of them resolves any link.
// Both are called on the HTTP thread and block for a bounded time at most.
struct SharedLinkStore {
    std::function<void(const std::string& code, const std::string& link, const std::string& room,
                       std::int64_t ttlMs)>
        put;
    // The link and room of a code, when the fleet has it.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& code)> get;
};

// Short invite links: POST /links makes one for a long link of this server, GET /links/CODE
// gives the long link back, GET /l/CODE is the page a friend's click opens. Handlers run on the
// HTTP thread; counters may be read from any.
class LinkService {
public:
    // Milliseconds on a monotonic clock; tests pass their own to step time by hand.
    using Clock = std::function<std::int64_t()>;

    explicit LinkService(LinkLimits limits = {}, Clock clock = {});
    ~LinkService();
    LinkService(const LinkService&) = delete;
    LinkService& operator=(const LinkService&) = delete;

    // The public web address links are made under, normalized (see NormalizePublicUrl). Before
    // the server's first request.
    void SetPublicUrl(std::string publicUrl);
    std::string publicUrl() const;
    // PUBLIC + "/volteka/link/".
    std::string prefix() const;

    // Routes POST /links, GET /links/CODE and GET /l/CODE to this service, which must outlive
    // the server's thread.
    void Register(HttpServer& server);

    LinkCounters counters() const;
    // Before the server's first request: links made here are shared, and codes this server does
    // not know are looked up there.
    void ShareWith(SharedLinkStore shared);

private:
    HttpResponse Create(const HttpRequest& req);
    HttpResponse Resolve(const HttpRequest& req);
    HttpResponse Page(const HttpRequest& req);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Server
