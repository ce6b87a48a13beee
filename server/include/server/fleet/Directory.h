#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/fleet/DirectoryRecords.h"
#include "server/fleet/RedisConnection.h"

namespace Server::Fleet {

// What the directory says about the fleet at one moment: the live servers and their rooms.
struct FleetSnapshot {
    struct Entry {
        ServerRecord server;
        std::vector<RoomRecord> rooms;
    };
    std::vector<Entry> servers;

    const Entry* Find(const std::string& serverId) const;
};

// The room directory's rules over one Redis connection (keys and values: server/README.md).
// Every key has an owner and an expiry: a server's own keys live `ttlMs` past its last heartbeat,
// so a process that dies leaves the directory, rooms and all, within that time. Calls block for
// at most the connection's timeouts; false or nothing means Redis could not be reached (the
// connection is then closed and the next call reconnects).
class Directory {
public:
    static constexpr int kMaxServers = 256;

    Directory(RedisConnection& redis, std::string prefix, int ttlMs);

    // Writes the server's record and refreshes every key it owns, its rooms' names included
    // (claiming them again after Redis lost them). `lost` is set when Redis no longer holds the
    // server's rooms: they must all be published again.
    bool Heartbeat(const ServerRecord& self, const std::vector<std::string>& roomNames,
                   bool* lost = nullptr);
    // Adds or replaces the server's rooms and removes others. A room whose name another server
    // holds is not published and goes to `taken`.
    bool Publish(const std::string& serverId, const std::vector<RoomRecord>& upserts,
                 const std::vector<std::string>& removed,
                 std::vector<std::string>* taken = nullptr);
    // A clean exit: the server and its rooms leave at once.
    bool Leave(const std::string& serverId, const std::vector<std::string>& roomNames);

    // The live servers and their rooms. Entries that do not decode are skipped, each with a
    // line in `problems`; servers whose record expired are dropped from the index.
    std::optional<FleetSnapshot> Read(std::vector<std::string>* problems = nullptr);

    struct Lookup {
        bool ok = false;       // false: Redis could not be asked
        std::string serverId;  // empty: no server holds the name
    };
    Lookup OwnerOf(const std::string& roomName);
    enum class Claim { Claimed, Taken, Failed };
    // Reserves a room name for the server (or refreshes its own reservation).
    Claim ClaimName(const std::string& roomName, const std::string& serverId);

    // Short invite links, shared so that any server resolves them.
    bool PutLink(const std::string& code, const std::string& link, std::int64_t ttlMs);
    struct LinkLookup {
        bool ok = false;
        std::optional<std::string> link;
    };
    LinkLookup GetLink(const std::string& code);

    std::string ServerKey(const std::string& id) const { return prefix_ + "server:" + id; }
    std::string ServersKey() const { return prefix_ + "servers"; }
    std::string RoomsKey(const std::string& id) const { return prefix_ + "rooms:" + id; }
    std::string RoomNameKey(const std::string& name) const { return prefix_ + "room:" + name; }
    std::string LinkKey(const std::string& code) const { return prefix_ + "link:" + code; }

private:
    RedisConnection& redis_;
    std::string prefix_;
    int ttlMs_;
};

}  // namespace Server::Fleet
