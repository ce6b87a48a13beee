#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

private:
    HttpResponse Create(const HttpRequest& req);
    HttpResponse Resolve(const HttpRequest& req);
    HttpResponse Page(const HttpRequest& req);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Server
