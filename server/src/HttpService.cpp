#include "server/HttpService.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/Log.h"

namespace Server {

namespace {
constexpr std::uintmax_t kMaxConfigBytes = 1024 * 1024;
}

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
        {"uptimeSeconds", m.uptimeSeconds},
    };
    return j.dump();
}

std::optional<std::string> ReadRemoteConfig(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read it: " + ec.message();
        return std::nullopt;
    }
    if (size > kMaxConfigBytes) {
        error = "larger than " + std::to_string(kMaxConfigBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "cannot read it";
        return std::nullopt;
    }
    std::string body = text.str();
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    // The game reads keys of one object; anything else would fail on every client instead.
    if (!parsed.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    return body;
}

struct HttpService::Impl {
    std::function<Metrics()> metrics;
    std::filesystem::path remoteConfigPath;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

HttpService::HttpService(std::function<Metrics()> metrics, std::filesystem::path remoteConfigPath)
    : impl_(std::make_unique<Impl>()) {
    impl_->metrics = std::move(metrics);
    impl_->remoteConfigPath = std::move(remoteConfigPath);
    Impl* impl = impl_.get();
    impl_->server.Get("/health", [impl](const httplib::Request&, httplib::Response& res) {
        const Metrics m = impl->metrics();
        nlohmann::json j = {{"status", "ok"}, {"uptimeSeconds", m.uptimeSeconds}};
        res.set_content(j.dump(), "application/json");
    });
    impl_->server.Get("/metrics", [impl](const httplib::Request&, httplib::Response& res) {
        res.set_content(MetricsJson(impl->metrics()), "application/json");
    });
    impl_->server.Get("/config", [impl](const httplib::Request&, httplib::Response& res) {
        auto fail = [&res](int status, const std::string& reason) {
            res.status = status;
            res.set_content(nlohmann::json{{"error", reason}}.dump(), "application/json");
        };
        if (impl->remoteConfigPath.empty()) {
            fail(404, "no remote configuration is served");
            return;
        }
        std::string error;
        const std::optional<std::string> body = ReadRemoteConfig(impl->remoteConfigPath, error);
        if (!body) {
            Engine::Log::Error("Server: cannot serve the remote configuration " +
                               impl->remoteConfigPath.string() + ": " + error);
            fail(503, "the remote configuration is unavailable");
            return;
        }
        res.set_content(*body, "application/json");
    });
}

HttpService::~HttpService() {
    Stop();
}

bool HttpService::Start(const std::string& host, int port) {
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port(host.c_str());
        if (impl_->port <= 0) {
            Engine::Log::Error("Server: cannot bind HTTP on " + host);
            return false;
        }
    } else {
        if (!impl_->server.bind_to_port(host.c_str(), port)) {
            Engine::Log::Error("Server: cannot bind HTTP " + host + ":" + std::to_string(port));
            return false;
        }
        impl_->port = port;
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    WaitUntilListening();
    return true;
}

void HttpService::WaitUntilListening() {
    // A stop that comes before the listener runs would be lost and the join would hang.
    for (int i = 0; i < 500 && !impl_->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int HttpService::port() const {
    return impl_->port;
}

void HttpService::Stop() {
    if (impl_->thread.joinable()) {
        WaitUntilListening();
        impl_->server.stop();
        impl_->thread.join();
    }
}

}  // namespace Server
