#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/AnalyticsService.h"
#include "server/HttpLimits.h"
#include "server/HttpServer.h"
#include "server/LinkService.h"
#include "server/RoomServer.h"

namespace Server {

struct LinkOptions {
    // Empty: http://bind-host:port, which serves loopback.
    std::string publicUrl;
    LinkLimits limits;
    LinkService::Clock clock;
};

struct AnalyticsOptions {
    // Empty: POST /analytics answers 404.
    std::filesystem::path path;
    AnalyticsLimits limits;
    AnalyticsService::Clock clock;
};

// The server's small HTTP side, on a thread of its own: GET /health, GET /metrics (JSON of the
// room server's counters) and GET /config (the remote-configuration document, read from its file
// on every request), the short invite links of LinkService and the game events of
// AnalyticsService. Slow, idle and oversized clients
// are held to `limits`.
class HttpService {
public:
    HttpService(std::function<Metrics()> metrics, std::filesystem::path remoteConfigPath,
                HttpServerLimits limits = {}, LinkOptions links = {},
                AnalyticsOptions analytics = {});
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Port 0 picks a free one. False with a log line when the port cannot be bound, also when
    // another listener has it, or when the public address is not one links can be made under.
    bool Start(const std::string& host, int port);
    int port() const;
    // What short links are made under, once started.
    std::string publicUrl() const;
    void Stop();

    HttpServer::Stats stats() const;

    // Before Start: one more route (the fleet's GET /fleet).
    void Route(std::string method, std::string path, HttpServer::Handler handler);
    // Before Start: short links shared with the fleet (LinkService::ShareWith).
    void ShareLinks(SharedLinkStore shared);
    // Before Start: a JSON object /metrics adds under "fleet".
    void SetFleetMetrics(std::function<std::string()> json);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The JSON text /metrics serves.
std::string MetricsJson(const Metrics& metrics, const LinkCounters& links = {},
                        const AnalyticsCounters& analytics = {});

}  // namespace Server
