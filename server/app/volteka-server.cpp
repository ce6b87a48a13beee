// volteka-server: the room server (UDP) and its HTTP side. Defaults serve loopback only.

#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "net/SecureRandom.h"
#include "server/HttpService.h"
#include "server/InviteLink.h"
#include "server/RemoteConfigFile.h"
#include "server/RoomServer.h"
#include "server/ServerConfig.h"
#include "server/fleet/FleetAgent.h"

namespace {

// Written by the signal handler and read by main's loop. The handler does nothing but this store,
// since very few operations are allowed inside one.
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
        // Raising the soft limit up to the hard one needs no privilege. A failure is ignored, and
        // the process goes on with the limit it had.
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    // The flags stay zero, so SA_RESTART is off: a blocking system call that one of these signals
    // interrupts may return early with EINTR instead of resuming.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

// Settings are merged and checked first, then the room server starts, then HTTP, then the fleet
// agent, and the loop polls until a signal. Each step needs results of the one before, such as the
// ports really bound. Returns 0 after a signalled stop, 1 when a server cannot start and 2 for bad
// settings; the option parser has its own exit codes.
int main(int argc, char** argv) {
    // Lines reach a pipe (a supervisor, a test) as they are written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RaiseDescriptorLimit();

    CLI::App app{
        "volteka-server: rooms, matchmaking and events for Volteka over UDP, plus "
        "health, metrics, remote configuration and short invite links over HTTP"};
    // Optional, so that an option left out differs from a given 0: --port 0 asks for any free
    // port, while no --port leaves the file's or the default value alone.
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
    std::string redis;
    std::string publicHost;
    std::string serverId;
    int fleetTtlMs = 5000;
    app.add_option("--redis", redis,
                   "HOST:PORT of the fleet's Redis: this process joins the fleet (default: it runs "
                   "alone). A password comes from VOLTEKA_REDIS_PASSWORD");
    app.add_option("--public-host", publicHost,
                   "in a fleet, the address clients sent here connect to (default: the bind "
                   "address)");
    app.add_option("--server-id", serverId,
                   "in a fleet, this process's id, 1-64 of A-Za-z0-9_- (default: a random one)");
    app.add_option("--fleet-ttl", fleetTtlMs,
                   "in a fleet, milliseconds after its last heartbeat that a silent process and "
                   "its rooms leave the directory (default 5000; it beats five times as often)")
        ->check(CLI::Range(500, 600'000));
    // Returns from main by itself on a bad option, and also after printing --help.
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
    // Options are applied after the file, so the command line wins where both give a value. The
    // cast cannot cut the number short, because the option's range check has already held it to
    // 0-65535.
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
    // Comes after the merge, so a path named in the configuration file is checked as well as one
    // from --remote-config. The document read here is dropped; only whether it could be read
    // matters.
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

    std::shared_ptr<Server::Fleet::FleetAgent> fleet;
    // The other fleet options take effect only in this block: without --redis, --public-host,
    // --server-id and --fleet-ttl are accepted but change nothing.
    if (!redis.empty()) {
        std::string error;
        auto endpoint = Server::Fleet::ParseRedisAddress(redis, error);
        if (!endpoint) {
            Engine::Log::Error("volteka-server: invalid --redis: " + error);
            return 2;
        }
        // Taken from the environment because command lines show up in process lists. A variable
        // that is set but empty still overwrites the endpoint's password.
        if (const char* password = std::getenv("VOLTEKA_REDIS_PASSWORD")) {
            endpoint->password = password;
        }
        Server::Fleet::FleetConfig fleetConfig;
        fleetConfig.redis = *endpoint;
        fleetConfig.serverId = serverId.empty() ? Net::RandomToken(9) : serverId;
        fleetConfig.publicHost = publicHost.empty() ? config.bindAddress : publicHost;
        fleetConfig.ttlMs = fleetTtlMs;
        // The default 5000 ms gives a beat every 1000 ms. The shortest lifetime allowed, 500,
        // gives 100, which is just the floor.
        fleetConfig.heartbeatMs = std::max(100, fleetTtlMs / 5);
        if (!Server::Fleet::IsServerId(fleetConfig.serverId)) {
            Engine::Log::Error("volteka-server: invalid --server-id: 1-64 of A-Za-z0-9_-");
            return 2;
        }
        if (!Server::Fleet::IsHostName(fleetConfig.publicHost) ||
            fleetConfig.publicHost == "0.0.0.0") {
            Engine::Log::Error(
                "volteka-server: a fleet's server needs an address clients can reach: give "
                "--public-host HOST");
            return 2;
        }
        // Shared, because the HTTP callbacks below and the room server are handed the agent as
        // well.
        fleet = std::make_shared<Server::Fleet::FleetAgent>(std::move(fleetConfig));
    }

    // The first line installs the console sink, before the HTTP threads could race for it.
    Engine::Log::Info("volteka-server: starting");
    Server::RoomServer server(config);
    if (!server.Start()) {
        return 1;
    }
    // A negative value means no port was chosen; --http-port cannot give one, as its range starts
    // at 0. The fallback turns UDP port 5055 into HTTP port 5056, and UDP 65535 stays at 65535
    // because the sum is capped.
    int http = config.httpPort;
    if (http < 0) {
        // The game looks for the HTTP side next to the UDP port; with an any-port UDP socket the
        // HTTP side takes any port too.
        http = config.port == 0 ? 0 : std::min(server.port() + 1, 65535);
    }
    // The metrics callback holds the room server by reference, so that server is declared first
    // and outlives the HTTP service on every way out of main.
    Server::HttpService httpService([&server] { return server.metrics(); }, config.remoteConfigPath,
                                    config.limits.http, {config.publicUrl, config.limits.links, {}},
                                    {config.analyticsPath, config.limits.analytics, {}});
    // Registered with or without a fleet: a server running alone holds a null agent here and
    // answers 404 with the reason.
    httpService.Route("GET", "/fleet", [fleet](const Server::HttpRequest&) {
        Server::HttpResponse res;
        if (!fleet) {
            res.status = 404;
            res.body = R"({"error": "this server runs alone, not in a fleet"})";
            return res;
        }
        res.body = fleet->FleetJson();
        return res;
    });
    if (fleet) {
        // The first callback publishes a new code with its link, room and lifetime to the fleet;
        // the second looks a code up there and gives nullopt when the agent returns no link. A
        // failed publish only logs a warning.
        httpService.ShareLinks(
            {[fleet](const std::string& code, const std::string& link, const std::string& room,
                     std::int64_t ttlMs) {
                 if (!fleet->PutLink(code, {link, room}, ttlMs)) {
                     Engine::Log::Warning(
                         "Fleet: a short link could not be shared; only this server resolves it");
                 }
             },
             [fleet](
                 const std::string& code) -> std::optional<std::pair<std::string, std::string>> {
                 auto link = fleet->GetLink(code);
                 if (!link) {
                     return std::nullopt;
                 }
                 return std::pair{link->link, link->room};
             }});
        httpService.SetFleetMetrics([fleet] {
            const Server::Fleet::FleetCounters c = fleet->counters();
            // The JSON is put together by hand without escaping. That works for the id because
            // IsServerId has limited it to letters, digits, _ and -.
            return "{\"server\": \"" + fleet->serverId() +
                   "\", \"directoryUp\": " + (fleet->directoryUp() ? "true" : "false") +
                   ", \"heartbeats\": " + std::to_string(c.heartbeats) +
                   ", \"registrations\": " + std::to_string(c.registrations) +
                   ", \"directoryFailures\": " + std::to_string(c.directoryFailures) +
                   ", \"redirectsSent\": " + std::to_string(c.redirectsSent) +
                   ", \"redirectsRefused\": " + std::to_string(c.redirectsRefused) +
                   ", \"refusedWithoutDirectory\": " + std::to_string(c.refusedWithoutDirectory) +
                   ", \"nameConflicts\": " + std::to_string(c.nameConflicts) +
                   ", \"corruptEntries\": " + std::to_string(c.corruptEntries) + "}";
        });
    }
    // Started once the routes and fleet callbacks are in place, so the first request already finds
    // them. On failure only the room server has to be shut down, as the fleet agent has not been
    // started yet.
    if (!httpService.Start(config.bindAddress, http)) {
        server.Shutdown();
        return 1;
    }
    // The record has to wait until both sockets are bound: when a port was given as 0, only
    // server.port() and httpService.port() know the real number that other servers and clients
    // need.
    if (fleet) {
        Server::Fleet::ServerRecord self;
        self.id = fleet->config().serverId;
        self.udpHost = fleet->config().publicHost;
        self.udpPort = server.port();
        self.httpHost = fleet->config().publicHost;
        self.httpPort = static_cast<std::uint16_t>(httpService.port());
        self.maxRooms = config.limits.maxRooms;
        self.maxClients = config.limits.maxClients;
        server.JoinFleet(fleet);
        fleet->Start(std::move(self));
        Engine::Log::Info("volteka-server: server " + fleet->serverId() + " joins the fleet of " +
                          fleet->config().redis.host + ":" +
                          std::to_string(fleet->config().redis.port));
    }
    // Until here SIGINT and SIGTERM keep the action the process began with, by default ending it
    // at once. From here on they only set the flag, which leads to the orderly stop below.
    InstallSignalHandlers();
    Engine::Log::Info("volteka-server listening on udp " + config.bindAddress + ":" +
                      std::to_string(server.port()) + ", http " + config.bindAddress + ":" +
                      std::to_string(httpService.port()) + ", short links under " +
                      httpService.publicUrl());
    // A line for programs that start the server on any free port and need to know which.
    std::printf("READY udp=%u http=%d\n", static_cast<unsigned>(server.port()), httpService.port());
    std::fflush(stdout);

    // The flag is looked at between polls, so a stop takes effect once the current Poll returns.
    while (!stopRequested.load()) {
        server.Poll(5);
    }
    Engine::Log::Info("volteka-server: shutting down");
    // HTTP stops first because its callbacks use both the room server and the fleet agent; the
    // agent stops next, and the room server goes last.
    httpService.Stop();
    if (fleet) {
        fleet->Stop();
    }
    server.Shutdown();
    Engine::Log::Info("volteka-server: stopped");
    return 0;
}
