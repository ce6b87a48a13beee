/*
 * Keeps the fleet's shared view in Redis: a record per server, a sorted index of servers, a hash
 * of rooms per server, and a key per room name that says which server holds it. The keys expire,
 * so a server that stops calling Heartbeat fades out by itself. Publish writes changed rooms,
 * Leave withdraws a server at once, and Read assembles a snapshot. Names are claimed and released
 * by scripts, which Redis runs as one step each, so two servers cannot both win a free name.
 */
#include "server/fleet/Directory.h"

#include <algorithm>
#include <chrono>

namespace Server::Fleet {

namespace {

// Sets the name to the server unless another server holds it; refreshes its expiry.
constexpr const char* kClaimScript =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == false or v == ARGV[1] then "
    "redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2]) return 1 end "
    "return 0";
// Deletes the name only while the server still holds it.
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end "
    "return 0";

// System time, not steady time: several servers write these scores, and the steady clocks of
// different machines share no epoch.
std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool AllOk(const std::vector<RedisValue>& replies) {
    return std::none_of(replies.begin(), replies.end(),
                        [](const RedisValue& r) { return r.IsError(); });
}

}  // namespace

const FleetSnapshot::Entry* FleetSnapshot::Find(const std::string& serverId) const {
    for (const Entry& e : servers) {
        if (e.server.id == serverId) {
            return &e;
        }
    }
    return nullptr;
}

Directory::Directory(RedisConnection& redis, std::string prefix, int ttlMs)
    : redis_(redis), prefix_(std::move(prefix)), ttlMs_(ttlMs) {}

// True means that every command ran, not that each name is held: a claim answered 0 is no error.
// NX keeps a server's first score, so later beats do not move it in the index.
bool Directory::Heartbeat(const ServerRecord& self, const std::vector<std::string>& roomNames,
                          bool* lost) {
    const std::string ttl = std::to_string(ttlMs_);
    std::vector<std::vector<std::string>> commands = {
        {"SET", ServerKey(self.id), EncodeServerRecord(self), "PX", ttl},
        {"ZADD", ServersKey(), "NX", std::to_string(WallMs()), self.id},
        // The index outlives the last server by a few beats, no longer.
        {"PEXPIRE", ServersKey(), std::to_string(ttlMs_ * 4)},
        {"PEXPIRE", RoomsKey(self.id), ttl},
    };
    for (const std::string& name : roomNames) {
        commands.push_back({"EVAL", kClaimScript, "1", RoomNameKey(name), self.id, ttl});
    }
    auto replies = redis_.Pipeline(commands);
    if (!replies || !AllOk(*replies)) {
        return false;
    }
    // Reply 3 belongs to the PEXPIRE on the rooms hash, which answers 0 when that key is missing.
    // A command inserted before it would shift the index.
    if (lost != nullptr) {
        *lost = !roomNames.empty() && (*replies)[3].integer == 0;
    }
    return true;
}

// Works in two round trips, because only rooms whose names were won may be listed. A claim also
// renews a name already held. If the second trip fails, names won in the first stay claimed until
// they expire or are released.
bool Directory::Publish(const std::string& serverId, const std::vector<RoomRecord>& upserts,
                        const std::vector<std::string>& removed, std::vector<std::string>* taken) {
    const std::string ttl = std::to_string(ttlMs_);
    std::vector<std::vector<std::string>> claims;
    for (const RoomRecord& room : upserts) {
        claims.push_back({"EVAL", kClaimScript, "1", RoomNameKey(room.name), serverId, ttl});
    }
    std::vector<RedisValue> claimed;
    if (!claims.empty()) {
        auto replies = redis_.Pipeline(claims);
        if (!replies || !AllOk(*replies)) {
            return false;
        }
        claimed = std::move(*replies);
    }
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> hset = {"HSET", RoomsKey(serverId)};
    for (std::size_t i = 0; i < upserts.size(); ++i) {
        if (claimed[i].integer != 1) {
            if (taken != nullptr) {
                taken->push_back(upserts[i].name);
            }
            continue;
        }
        hset.push_back(upserts[i].name);
        hset.push_back(EncodeRoomRecord(upserts[i]));
    }
    // Two entries are just the command and the key, and HSET without a field is an error. Two
    // rooms won make 2 + 4 = 6 entries.
    if (hset.size() > 2) {
        commands.push_back(std::move(hset));
    }
    if (!removed.empty()) {
        std::vector<std::string> hdel = {"HDEL", RoomsKey(serverId)};
        hdel.insert(hdel.end(), removed.begin(), removed.end());
        commands.push_back(std::move(hdel));
        for (const std::string& name : removed) {
            commands.push_back({"EVAL", kReleaseScript, "1", RoomNameKey(name), serverId});
        }
    }
    if (commands.empty()) {
        return true;
    }
    // Comes last because HSET may just have created the hash, and a new key has no expiry; an
    // earlier PEXPIRE would find nothing to act on.
    commands.push_back({"PEXPIRE", RoomsKey(serverId), ttl});
    auto replies = redis_.Pipeline(commands);
    return replies && AllOk(*replies);
}

bool Directory::Leave(const std::string& serverId, const std::vector<std::string>& roomNames) {
    std::vector<std::vector<std::string>> commands = {
        {"DEL", ServerKey(serverId), RoomsKey(serverId)},
        {"ZREM", ServersKey(), serverId},
    };
    for (const std::string& name : roomNames) {
        commands.push_back({"EVAL", kReleaseScript, "1", RoomNameKey(name), serverId});
    }
    auto replies = redis_.Pipeline(commands);
    return replies && AllOk(*replies);
}

// An empty snapshot means that no server is indexed; nullopt means that Redis could not be read.
std::optional<FleetSnapshot> Directory::Read(std::vector<std::string>* problems) {
    auto ids = redis_.Command({"ZRANGE", ServersKey(), "0", std::to_string(kMaxServers - 1)});
    if (!ids || ids->IsError()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const RedisValue& v : ids->elements) {
        if (v.IsString()) {
            names.push_back(v.text);
        }
    }
    FleetSnapshot snapshot;
    if (names.empty()) {
        return snapshot;
    }
    std::vector<std::vector<std::string>> commands;
    for (const std::string& id : names) {
        commands.push_back({"GET", ServerKey(id)});
        commands.push_back({"HGETALL", RoomsKey(id)});
    }
    auto replies = redis_.Pipeline(commands);
    if (!replies) {
        return std::nullopt;
    }
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each server put two commands in the pipeline, so server i owns replies 2i and 2i + 1:
        // for i = 2, replies 4 and 5.
        const RedisValue& record = (*replies)[2 * i];
        const RedisValue& rooms = (*replies)[2 * i + 1];
        // The record has expired while the index still names the server. Only these entries are
        // removed below; a refused record stays indexed.
        if (record.IsNil()) {
            gone.push_back(names[i]);
            continue;
        }
        std::string error;
        std::optional<ServerRecord> server =
            record.IsString() ? DecodeServerRecord(record.text, error) : std::nullopt;
        if (!server || server->id != names[i]) {
            if (problems != nullptr) {
                problems->push_back("the record of server " + names[i] +
                                    " is refused: " + (error.empty() ? "not its own" : error));
            }
            continue;
        }
        FleetSnapshot::Entry entry;
        entry.server = std::move(*server);
        // HGETALL answers name, value, name, value; the k + 1 test keeps a lone last element from
        // being read as a pair.
        for (std::size_t k = 0; k + 1 < rooms.elements.size(); k += 2) {
            const RedisValue& name = rooms.elements[k];
            const RedisValue& value = rooms.elements[k + 1];
            std::optional<RoomRecord> room = name.IsString() && value.IsString()
                                                 ? DecodeRoomRecord(name.text, value.text, error)
                                                 : std::nullopt;
            if (!room) {
                if (problems != nullptr) {
                    problems->push_back("a room of server " + names[i] + " is refused: " + error);
                }
                continue;
            }
            entry.rooms.push_back(std::move(*room));
        }
        snapshot.servers.push_back(std::move(entry));
    }
    if (!gone.empty()) {
        std::vector<std::string> zrem = {"ZREM", ServersKey()};
        zrem.insert(zrem.end(), gone.begin(), gone.end());
        // The reply is ignored: a stale entry left behind is found again by a later Read, and a
        // server that is back re-adds itself with its next Heartbeat.
        redis_.Command(zrem);
    }
    return snapshot;
}

// The ok flag separates a name without an owner from a failed lookup. A stored value that is no
// server id counts as no owner.
Directory::Lookup Directory::OwnerOf(const std::string& roomName) {
    auto reply = redis_.Command({"GET", RoomNameKey(roomName)});
    Lookup lookup;
    if (!reply || reply->IsError()) {
        return lookup;
    }
    lookup.ok = true;
    if (reply->IsString() && IsServerId(reply->text)) {
        lookup.serverId = reply->text;
    }
    return lookup;
}

// Also answers Claimed when this server already holds the name, and renews its expiry in that
// case.
Directory::Claim Directory::ClaimName(const std::string& roomName, const std::string& serverId) {
    auto reply = redis_.Command(
        {"EVAL", kClaimScript, "1", RoomNameKey(roomName), serverId, std::to_string(ttlMs_)});
    if (!reply || reply->IsError()) {
        return Claim::Failed;
    }
    return reply->integer == 1 ? Claim::Claimed : Claim::Taken;
}

bool Directory::PutLink(const std::string& code, const std::string& link, std::int64_t ttlMs) {
    // Redis refuses an expiry of 0 or less, so a ttlMs of 0 is sent as 1 ms.
    auto reply = redis_.Command(
        {"SET", LinkKey(code), link, "PX", std::to_string(std::max<std::int64_t>(1, ttlMs))});
    return reply && !reply->IsError();
}

// An unknown or expired code gives ok with link left at its default; ok stays unset when the
// lookup itself failed.
Directory::LinkLookup Directory::GetLink(const std::string& code) {
    auto reply = redis_.Command({"GET", LinkKey(code)});
    LinkLookup lookup;
    if (!reply || reply->IsError()) {
        return lookup;
    }
    lookup.ok = true;
    if (reply->IsString()) {
        lookup.link = reply->text;
    }
    return lookup;
}

}  // namespace Server::Fleet
