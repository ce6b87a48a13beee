/*
 * Puts the game server's HTTP side together: health, metrics and remote configuration routes of
 * its own, plus those the link and analytics services register on the same HttpServer. The
 * constructor builds the Impl and wires the routes to it. Start then checks the configured public
 * address, binds the port and hands the final address to the link service, in that order. A
 * metrics request gathers counters from the callbacks and both services, and a configuration
 * request goes through ReadRemoteConfigFile. Handlers reach their data through the heap-held Impl,
 * which must outlive the running server.
 */
#include "server/HttpService.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Log.h"
#include "server/InviteLink.h"
#include "server/RemoteConfigFile.h"

namespace Server {

namespace {

HttpResponse Json(std::string body, int status = 200) {
    HttpResponse res;
    res.status = status;
    res.body = std::move(body);
    return res;
}

// The reason passes through the JSON library, so quotes or backslashes in it come out escaped.
HttpResponse Failure(int status, const std::string& reason) {
    return Json(nlohmann::json{{"error", reason}}.dump(), status);
}

}  // namespace

std::string MetricsJson(const Metrics& m, const LinkCounters& links,
                        const AnalyticsCounters& analytics) {
    // A braced list of string-keyed pairs becomes a JSON object, which is how "drops" and
    // "refusedAtCapacity" end up as nested objects rather than arrays.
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
        {"linksCreated", links.created},
        {"linksRefused", links.refused},
        {"linksResolved", links.resolved},
        {"linksUnknown", links.unknown},
        {"linksStored", links.stored},
        {"analyticsAccepted", analytics.accepted},
        {"analyticsRefused", analytics.refused},
        {"analyticsOversize", analytics.oversize},
        {"analyticsRateLimited", analytics.rateLimited},
        {"analyticsMalformed", analytics.malformed},
        {"analyticsWriteFailures", analytics.writeFailures},
    };
    return j.dump();
}

struct HttpService::Impl {
    std::function<Metrics()> metrics;
    std::function<std::string()> fleetMetrics;
    std::filesystem::path remoteConfigPath;
    std::string publicUrl;
    LinkService links;
    AnalyticsService analytics;
    // Declared last so that it is destroyed first, before the services and callbacks that its
    // route handlers point to.
    HttpServer server;

    // Takes linkOptions and analyticsOptions apart: the strings, path and clocks are moved out one
    // by one, and no member is read again after its move.
    Impl(HttpServerLimits limits, LinkOptions linkOptions, AnalyticsOptions analyticsOptions)
        : publicUrl(std::move(linkOptions.publicUrl)),
          links(linkOptions.limits, std::move(linkOptions.clock)),
          analytics(std::move(analyticsOptions.path), analyticsOptions.limits,
                    std::move(analyticsOptions.clock)),
          server(limits) {}

    // An empty path means that no configuration was set up and gives 404. A file that fails to
    // load gives 503, with the path and the cause kept to the log and a general reason sent to the
    // client.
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
                         HttpServerLimits limits, LinkOptions links, AnalyticsOptions analytics)
    : impl_(std::make_unique<Impl>(limits, std::move(links), std::move(analytics))) {
    impl_->metrics = std::move(metrics);
    impl_->remoteConfigPath = std::move(remoteConfigPath);
    // The handlers capture the address of the Impl, which stays the same on the heap for as long
    // as impl_ owns it.
    Impl* impl = impl_.get();
    impl_->server.Route("GET", "/health", [impl](const HttpRequest&) {
        // The callback is called without a test, so the constructor must be given a real one: an
        // empty std::function throws std::bad_function_call.
        const Metrics m = impl->metrics();
        return Json(nlohmann::json{{"status", "ok"}, {"uptimeSeconds", m.uptimeSeconds}}.dump());
    });
    impl_->server.Route("GET", "/metrics", [impl](const HttpRequest&) {
        std::string body =
            MetricsJson(impl->metrics(), impl->links.counters(), impl->analytics.counters());
        if (impl->fleetMetrics) {
            // The finished text is parsed again to gain one more key. The fleet callback must
            // return valid JSON, since parse throws on anything else.
            nlohmann::json j = nlohmann::json::parse(body);
            j["fleet"] = nlohmann::json::parse(impl->fleetMetrics());
            body = j.dump();
        }
        return Json(std::move(body));
    });
    impl_->server.Route("GET", "/config", [impl](const HttpRequest&) { return impl->Config(); });
    impl_->links.Register(impl_->server);
    impl_->analytics.Register(impl_->server);
}

// Stops the server while the Impl that its handlers use is still whole.
HttpService::~HttpService() {
    Stop();
}

// Returns false for a bad public address or a failed bind. The address is checked first, so a
// wrong setting is reported without opening a port.
bool HttpService::Start(const std::string& host, int port) {
    Impl& m = *impl_;
    std::string error;
    std::optional<std::string> publicUrl;
    if (!m.publicUrl.empty()) {
        publicUrl = NormalizePublicUrl(m.publicUrl, error);
        if (!publicUrl) {
            Engine::Log::Error("Server: cannot make short links under " + m.publicUrl + ": " +
                               error);
            return false;
        }
    }
    if (!m.server.Start(host, port)) {
        return false;
    }
    // The default names the port, known only once bound.
    if (!publicUrl) {
        publicUrl = DefaultPublicUrl(host, m.server.port());
    }
    // InviteRoom refuses links while the prefix is empty, so a create request handled before this
    // call gets a 400 and not a short link without an address.
    m.links.SetPublicUrl(*publicUrl);
    // The scheme can be compared exactly because NormalizePublicUrl and DefaultPublicUrl both
    // write it in lower case. The warning does not keep the server from starting.
    if (!publicUrl->starts_with("https://") && !IsLoopbackUrl(*publicUrl)) {
        Engine::Log::Warning("Server: short links are made under " + *publicUrl +
                             ", a plain-http address; friends' clicks travel unencrypted");
    }
    return true;
}

int HttpService::port() const {
    return impl_->server.port();
}

// Reads the link service's copy, which Start sets to the normalized or default address; the Impl's
// own field keeps the setting as it was given.
std::string HttpService::publicUrl() const {
    return impl_->links.publicUrl();
}

void HttpService::Stop() {
    impl_->server.Stop();
}

HttpServer::Stats HttpService::stats() const {
    return impl_->server.stats();
}

void HttpService::Route(std::string method, std::string path, HttpServer::Handler handler) {
    impl_->server.Route(std::move(method), std::move(path), std::move(handler));
}

void HttpService::ShareLinks(SharedLinkStore shared) {
    impl_->links.ShareWith(std::move(shared));
}

// The metrics handler tests the function at each request, so while it is empty the answer has no
// "fleet" key.
void HttpService::SetFleetMetrics(std::function<std::string()> json) {
    impl_->fleetMetrics = std::move(json);
}

}  // namespace Server
