#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/BinaryReadWrite.h"

namespace Net {
class PropertyTable;
}

// The records a battle-royale match sends between its clients: the master's description of the
// next round, a client's report that a car went out, and the master's verdict on a round. They
// are a wire format; changing one splits old and new clients.
namespace BattleRoyale {

// A car in a match: a human's car by its player's actor number, an AI car (no room player) by
// its networked object's view id. At most one of the two is set.
struct PlayerIdentifier {
    std::optional<std::int32_t> actorNumber;
    std::optional<std::int32_t> viewId;

    PlayerIdentifier() = default;
    // A non-zero actor number wins; else a non-zero view id; two zeros log "PlayerIdentifier:
    // invalid" and give an empty identifier.
    PlayerIdentifier(std::int32_t actorNumber, std::int32_t viewId);

    // Wide enough that no view id overflows it.
    std::optional<std::int64_t> id() const;
    bool isValid() const { return id().has_value(); }
    // Identifiers are compared by this everywhere: an AI car with view id 3 and the human with
    // actor number 3 differ.
    int GetHash() const;

    bool operator==(const PlayerIdentifier&) const = default;
};

struct PlayerRoundOver {
    PlayerIdentifier playerIdentifier;
    // Service milliseconds when the car went out.
    std::int32_t timestamp = 0;
};

// One round as the master describes it. Rounds count from 1.
struct RoundData : GameKit::IBinaryReadWrite {
    static constexpr int kMinMapSize = 10;
    static constexpr int kMaxMapSize = 100;
    static constexpr int kMinPlayers = 2;
    static constexpr int kMaxPlayers = 16;

    int index = 0;
    bool isLastRound = false;
    std::string sceneName;
    int mapSize = 0;
    int numPlayers = 0;
    int numQualifiedPlayers = 0;

    // index, isLastRound, sceneName, mapSize, numPlayers, numQualifiedPlayers as byte, bool,
    // string, byte, byte, byte.
    void Write(GameKit::BinaryWriter& writer) const override;
    // Refuses what no master sends: round 0, an empty scene name, a map or a car count outside
    // what a round may have, more qualifying places than cars.
    void Read(GameKit::BinaryReader& reader) override;

    static bool IsNewRound(const std::optional<RoundData>& old, const RoundData& next) {
        return !old.has_value() || old->index < next.index;
    }
    bool operator==(const RoundData& other) const {
        return index == other.index && isLastRound == other.isLastRound &&
               sceneName == other.sceneName && mapSize == other.mapSize &&
               numPlayers == other.numPlayers && numQualifiedPlayers == other.numQualifiedPlayers;
    }
};

// The verdict on a round: who qualified. The local ranking of the last round is filled by the
// client itself and never sent.
struct RoundOverData : GameKit::IBinaryReadWrite {
    // The count travels as a byte; a room holds far fewer cars.
    static constexpr std::size_t kMaxQualifiedPlayers = 255;

    int index = 0;
    bool isLastRound = false;
    std::optional<std::int32_t> timestamp;
    // Missing when nobody is named.
    std::optional<std::vector<PlayerIdentifier>> qualifiedPlayers;
    std::optional<int> lastRoundLocalPlayerRanking;

    // index (byte), isLastRound (bool), timestamp present (bool) and the timestamp (int), the
    // count (byte), then per identifier, last first, its actor number and view id as ints (0
    // when none): as bytes they would arrive as other cars.
    void Write(GameKit::BinaryWriter& writer) const override;
    void Read(GameKit::BinaryReader& reader) override;

    static bool IsNewRound(const std::optional<RoundOverData>& old, const RoundOverData& next) {
        return !old.has_value() || old->index < next.index;
    }
    bool operator==(const RoundOverData& other) const {
        return index == other.index && isLastRound == other.isLastRound &&
               timestamp == other.timestamp && qualifiedPlayers == other.qualifiedPlayers &&
               lastRoundLocalPlayerRanking == other.lastRoundLocalPlayerRanking;
    }
};

// "player round over": a table with byte keys 0 (round index, byte), 1 (actor number, int),
// 2 (view id, int), 3 (the sender's service timestamp, int).
struct PlayerRoundOverMessage {
    int roundIndex = 0;
    PlayerIdentifier playerIdentifier;
    std::int32_t timestamp = 0;

    enum Key : std::uint8_t { RoundIndex = 0, ActorNumber = 1, ViewId = 2, Timestamp = 3 };

    Net::PropertyTable Encode() const;
    // None when a key is missing or of another type, the round is 0 or the identifier is empty;
    // `error` says which.
    static std::optional<PlayerRoundOverMessage> Decode(const Net::PropertyTable& table,
                                                        std::string& error);
};

}  // namespace BattleRoyale
