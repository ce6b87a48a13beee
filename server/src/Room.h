/*
 * Holds the state of one room: its members, its cached objects and the bookkeeping for master,
 * emptiness and creator. The room logic keeps a member and its session pointing at each other, and
 * clears both sides when they part.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Session.h"
#include "net/PropertyTable.h"
#include "net/Protocol.h"
#include "net/Types.h"

namespace Server {

struct Member {
    std::int32_t actor = 0;
    Session* session = nullptr;  // null while inactive
    std::string nickname;
    std::string userId;
    Net::PropertyTable properties;
    bool inactive = false;
    std::int64_t inactiveSinceMs = 0;
};

struct Room {
    std::string name;
    Net::LobbyDescriptor lobby;
    Net::RoomCreationOptions options;  // holds the current custom properties
    std::uint64_t order = 0;
    std::map<std::int32_t, Member> members;
    // Only counts up, so a number is not reused within the room.
    std::int32_t nextActor = 1;
    // 0 while no member is active.
    std::int32_t master = 0;
    std::vector<Net::Protocol::InstantiationWire> objects;  // creation order, for late joiners
    std::optional<std::int64_t> emptySinceMs;
    std::uint32_t creatorAddress = 0;
    std::uint32_t creatorSession = 0;

    int activeCount() const {
        int n = 0;
        for (const auto& [actor, m] : members) {
            (void)actor;
            n += m.inactive ? 0 : 1;
        }
        return n;
    }
    // The pointer goes stale once objects grows or shrinks.
    Net::Protocol::InstantiationWire* FindObject(std::int32_t viewId) {
        for (auto& o : objects) {
            if (o.viewId == viewId) {
                return &o;
            }
        }
        return nullptr;
    }
};

// The fields of a cached object that do not depend on its content.
constexpr std::size_t kObjectFixedBytes = 4 + 4 + 2 + 12 + 16 + 4;
constexpr std::size_t kMemberFixedBytes = 4 + 2 + 2 + 1;

}  // namespace Server
