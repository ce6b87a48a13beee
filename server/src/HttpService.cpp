#include "server/HttpService.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Log.h"
#include "server/RemoteConfigFile.h"

namespace Server {

namespace {

HttpResponse Json(std::string body, int status = 200) {
    HttpResponse res;
    res.status = status;
    res.body = std::move(body);
    return res;
}

HttpResponse Failure(int status, const std::string& reason) {
    return Json(nlohmann::json{{"error", reason}}.dump(), status);
}

}  // namespace

std::string MetricsJson(const Metrics& m) {
    nlohmann::json j = {
        {"rooms", m.rooms},
        {"players", m.players},
        {"sessions", m.sessions},
        {"messagesInPerSecond", m.messagesInPerSecond},
        {"messagesOutPerSecond", m.messagesOutPerSecond},
        {"messagesIn", m.messagesIn},
        {"messagesOut", m.messagesOut},
        {"drops",
         {{"malformed", m.droppedMalformed},
          {"rateLimited", m.droppedRateLimited},
          {"rejected", m.rejected}}},
        {"disconnectedForCause", m.disconnectedForCause},
        {"refusedAtCapacity", {{"sessions", m.refusedSessions}, {"rooms", m.refusedRooms}}},
        {"loopBusy", m.loopBusy},
        {"uptimeSeconds", m.uptimeSeconds},
    };
    return j.dump();
}

struct HttpService::Impl {
    std::function<Metrics()> metrics;
    std::filesystem::path remoteConfigPath;
    HttpServer server;

    explicit Impl(HttpServerLimits limits) : server(limits) {}

    HttpResponse Config() const {
        if (remoteConfigPath.empty()) {
            return Failure(404, "no remote configuration is served");
        }
        std::string error;
        std::optional<std::string> body = ReadRemoteConfigFile(remoteConfigPath, error);
        if (!body) {
            Engine::Log::Error("Server: cannot serve the remote configuration " +
                               remoteConfigPath.string() + ": " + error);
            return Failure(503, "the remote configuration is unavailable");
        }
        return Json(std::move(*body));
    }
};

HttpService::HttpService(std::function<Metrics()> metrics, std::filesystem::path remoteConfigPath,
                         HttpServerLimits limits)
    : impl_(std::make_unique<Impl>(limits)) {
    impl_->metrics = std::move(metrics);
    impl_->remoteConfigPath = std::move(remoteConfigPath);
    Impl* impl = impl_.get();
    impl_->server.Route("GET", "/health", [impl](const HttpRequest&) {
        const Metrics m = impl->metrics();
        return Json(nlohmann::json{{"status", "ok"}, {"uptimeSeconds", m.uptimeSeconds}}.dump());
    });
    impl_->server.Route("GET", "/metrics",
                        [impl](const HttpRequest&) { return Json(MetricsJson(impl->metrics())); });
    impl_->server.Route("GET", "/config", [impl](const HttpRequest&) { return impl->Config(); });
}

HttpService::~HttpService() {
    Stop();
}

bool HttpService::Start(const std::string& host, int port) {
    return impl_->server.Start(host, port);
}

int HttpService::port() const {
    return impl_->server.port();
}

void HttpService::Stop() {
    impl_->server.Stop();
}

HttpServer::Stats HttpService::stats() const {
    return impl_->server.stats();
}

}  // namespace Server
