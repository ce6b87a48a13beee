// volteka-server: the room server (UDP) and its HTTP side. Defaults serve loopback only.

#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "server/HttpService.h"
#include "server/InviteLink.h"
#include "server/RemoteConfigFile.h"
#include "server/RoomServer.h"
#include "server/ServerConfig.h"

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested.store(true);
}

// Every connection is a descriptor; the usual soft limit of 1024 would cap the HTTP side below its
// own bound.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Lines reach a pipe (a supervisor, a test) as they are written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RaiseDescriptorLimit();

    CLI::App app{
        "volteka-server: rooms, matchmaking and events for Volteka over UDP, plus "
        "health, metrics, remote configuration and short invite links over HTTP"};
    std::optional<int> port;
    std::optional<int> httpPort;
    std::string configPath;
    std::string remoteConfigPath;
    std::string bind;
    std::string publicUrl;
    app.add_option("--port", port, "UDP port of the room server (default 5055; 0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--http-port", httpPort,
                   "HTTP port (default: the UDP port + 1; 0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--config", configPath, "JSON file of limits and options")
        ->check(CLI::ExistingFile);
    app.add_option("--remote-config", remoteConfigPath, "the JSON document that GET /config serves")
        ->check(CLI::ExistingFile);
    app.add_option("--bind", bind, "address to listen on (default 127.0.0.1)");
    app.add_option("--public-url", publicUrl,
                   "public web address short invite links are made under, https://HOST[:PORT] "
                   "(default http://BIND:HTTP-PORT)");
    CLI11_PARSE(app, argc, argv);

    Server::ServerConfig config;
    if (!configPath.empty()) {
        std::string error;
        auto loaded = Server::ServerConfig::Load(configPath, error);
        if (!loaded) {
            Engine::Log::Error("volteka-server: invalid configuration: " + error);
            return 2;
        }
        config = *loaded;
    }
    if (port) {
        config.port = static_cast<std::uint16_t>(*port);
    }
    if (httpPort) {
        config.httpPort = *httpPort;
    }
    if (!remoteConfigPath.empty()) {
        config.remoteConfigPath = remoteConfigPath;
    }
    if (!bind.empty()) {
        config.bindAddress = bind;
    }
    if (!publicUrl.empty()) {
        std::string error;
        auto normalized = Server::NormalizePublicUrl(publicUrl, error);
        if (!normalized) {
            Engine::Log::Error("volteka-server: invalid --public-url: " + error);
            return 2;
        }
        config.publicUrl = *normalized;
    }
    if (!config.remoteConfigPath.empty()) {
        // Served fresh on every request, but a document broken from the start is a mistake to
        // report now rather than to every client later.
        std::string error;
        if (!Server::ReadRemoteConfigFile(config.remoteConfigPath, error)) {
            Engine::Log::Error("volteka-server: invalid remote configuration " +
                               config.remoteConfigPath.string() + ": " + error);
            return 2;
        }
    }

    // The first line installs the console sink, before the HTTP threads could race for it.
    Engine::Log::Info("volteka-server: starting");
    Server::RoomServer server(config);
    if (!server.Start()) {
        return 1;
    }
    int http = config.httpPort;
    if (http < 0) {
        // The game looks for the HTTP side next to the UDP port; with an any-port UDP socket the
        // HTTP side takes any port too.
        http = config.port == 0 ? 0 : std::min(server.port() + 1, 65535);
    }
    Server::HttpService httpService([&server] { return server.metrics(); }, config.remoteConfigPath,
                                    config.limits.http, {config.publicUrl, config.limits.links, {}},
                                    {config.analyticsPath, config.limits.analytics, {}});
    if (!httpService.Start(config.bindAddress, http)) {
        server.Shutdown();
        return 1;
    }
    InstallSignalHandlers();
    Engine::Log::Info("volteka-server listening on udp " + config.bindAddress + ":" +
                      std::to_string(server.port()) + ", http " + config.bindAddress + ":" +
                      std::to_string(httpService.port()) + ", short links under " +
                      httpService.publicUrl());
    // A line for programs that start the server on any free port and need to know which.
    std::printf("READY udp=%u http=%d\n", static_cast<unsigned>(server.port()), httpService.port());
    std::fflush(stdout);

    while (!stopRequested.load()) {
        server.Poll(5);
    }
    Engine::Log::Info("volteka-server: shutting down");
    httpService.Stop();
    server.Shutdown();
    Engine::Log::Info("volteka-server: stopped");
    return 0;
}
