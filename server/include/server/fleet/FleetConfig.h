#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/fleet/RedisConnection.h"

namespace Server::Fleet {

// How one server process takes part in a fleet (volteka-server --redis HOST:PORT).
struct FleetConfig {
    RedisEndpoint redis;
    // Empty: a fresh random id at every start, so that a restarted process is a new server.
    std::string serverId;
    // Where clients redirected to this process connect (UDP and HTTP). Empty: the bind address,
    // which must then be one clients can reach.
    std::string publicHost;
    std::string prefix = "volteka:fleet:";
    // A process whose heartbeat is older than this has left, its rooms with it.
    int ttlMs = 5000;
    int heartbeatMs = 1000;
    // How often the rooms' changes are written and the rest of the fleet read.
    int publishMs = 200;
    int refreshMs = 250;
    // The longest the room loop waits for one answer of the directory (a room name's owner).
    int lookupTimeoutMs = 150;
};

// "HOST:PORT" as --redis takes it; nothing, with the reason, for anything else.
std::optional<RedisEndpoint> ParseRedisAddress(std::string_view text, std::string& error);

}  // namespace Server::Fleet
