#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/AnalyticsService.h"
#include "server/HttpLimits.h"
#include "server/LinkService.h"

namespace Server {

// Bounds the server enforces on every client. The protocol has its own hard bounds above these.
struct Limits {
    std::size_t maxMessageBytes = 16 * 1024;
    // About where one core still keeps up with clients that all send on one tick.
    int maxClients = 1120;
    int maxRooms = 1000;
    // Also the room size when a creator asks for 0.
    int maxPlayersPerRoom = 16;
    std::size_t maxRoomPropertyBytes = 8 * 1024;
    std::size_t maxPlayerPropertyBytes = 2 * 1024;
    std::size_t maxPropertyKeys = 64;
    std::size_t maxEventPayloadBytes = 4 * 1024;
    // Token buckets per client: sustained rate per second and burst.
    double eventsPerSecond = 60;
    double eventBurst = 120;
    double requestsPerSecond = 100;
    double requestBurst = 200;
    double posesPerSecond = 60;
    double poseBurst = 120;
    // Consecutive seconds with dropped messages before the client is disconnected.
    int floodSecondsToDisconnect = 3;
    // Malformed messages (decaying by one every 10 s) before the client is disconnected.
    int malformedToDisconnect = 10;
    int maxObjectsPerActor = 64;
    int maxRoomObjects = 256;
    int maxPlayerTtlMs = 5 * 60 * 1000;
    // The longest an empty room may wait for its players, whatever its creator asks.
    int maxEmptyRoomTtlMs = 60 * 1000;
    int handshakeTimeoutMs = 5000;
    // What one address may hold: tests on loopback, where every client shares one, raise them.
    int maxSessionsPerAddress = 32;
    int maxRoomsPerAddress = 64;  // alive rooms created from the address
    // Activity is any well-formed message (the client pings every second): a session silent for
    // idleTimeoutMs, or outside any room for outsideRoomTimeoutMs, is disconnected.
    int idleTimeoutMs = 30 * 1000;
    int outsideRoomTimeoutMs = 60 * 1000;
    // Token buckets for room creations and failed joins by name, per client and per address.
    double roomCreationsPerSecond = 1;
    double roomCreationBurst = 10;
    double addressRoomCreationsPerSecond = 5;
    double addressRoomCreationBurst = 30;
    double failedJoinsPerSecond = 0.5;
    double failedJoinBurst = 5;
    double addressFailedJoinsPerSecond = 2;
    double addressFailedJoinBurst = 20;
    // Past its capacity the server turns newcomers away (new sessions "server full", new rooms
    // TooManyRooms) so that the players it holds keep every message: at maxClients sessions, at
    // maxRooms rooms, and while its loop was busier than maxLoopBusy (a fraction of the last
    // quarter second's wall time spent working) or would be once the sessions it admitted since
    // play; 1 turns that test off.
    double maxLoopBusy = 0.85;
    // Passes of the loop that serve traffic begin at most this often: what arrives meanwhile is
    // served together, so the relays to one client share a datagram, at the cost of at most this
    // much delay; a loop whose passes take longer never waits. 0 (the default: latency first)
    // serves every arrival at once.
    int passIntervalMicros = 0;
    // The UDP socket's kernel buffers: bursts wait there instead of being dropped.
    int socketBufferBytes = 4 * 1024 * 1024;
    // Objects further from the origin (metres) are refused.
    float maxObjectCoordinate = 10000;
    // The HTTP side; in the JSON as httpMaxConnections, httpMaxConnectionsPerAddress,
    // httpReadTimeoutMs, httpWriteTimeoutMs, httpIdleTimeoutMs, httpMaxHeaderBytes and
    // httpMaxBodyBytes.
    HttpServerLimits http;
    // Short invite links; in the JSON as linkCapacity, linkTtlMs, linkMinAgeToEvictMs,
    // linksPerSecond and linkBurst.
    LinkLimits links;
    // Posted game events; in the JSON as analyticsMaxBodyBytes, analyticsPerSecond and
    // analyticsBurst.
    AnalyticsLimits analytics;
};

struct ServerConfig {
    std::string appId = "volteka";
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 5055;
    // -1: the UDP port + 1 (where the game looks for it); 0: any free port.
    int httpPort = -1;
    std::filesystem::path remoteConfigPath;
    // The JSON-lines file POST /analytics appends to; empty collects none.
    std::filesystem::path analyticsPath;
    // The server's public web address, under which short invite links are made (https:// or,
    // for loopback and tests, http://). Empty: http://bindAddress:httpPort.
    std::string publicUrl;
    // The game's networked templates: a player owns at most one object, its car from
    // playerTemplate; room objects (the master's only) come from aiTemplate, whose cars take the
    // room's places, or roomObjectTemplates. An empty playerTemplate lifts these rules.
    std::string playerTemplate = "PlayerCar";
    std::string aiTemplate = "AiCar";
    std::vector<std::string> roomObjectTemplates;
    Limits limits;

    // Reads a JSON object whose keys are these fields' names ("limits" holds the limits);
    // absent keys keep their defaults, unknown keys and wrong types are errors.
    static std::optional<ServerConfig> FromJsonText(const std::string& text, std::string& error);
    static std::optional<ServerConfig> Load(const std::filesystem::path& path, std::string& error);
};

}  // namespace Server
