/*
 * Turns round descriptions and verdicts into bytes and back, and a player's round-over notice into
 * a property table and back. The bytes carry no field names, so Write and Read of a type must
 * handle the same fields in the same order. Incoming values are checked on arrival: the binary
 * side reports a refusal through the reader's Fail, the table side through an error string and an
 * empty result. Both formats send a player as an actor and a view number, with 0 standing for one
 * that is not set.
 */
#include "modes/RoundMessages.h"

#include <string>

#include "core/HashUtils.h"
#include "engine/Log.h"
#include "net/PropertyTable.h"

namespace BattleRoyale {

// Keeps just one of the two numbers, the actor first: (7, 12) stores actor 7 and drops the view,
// while (0, 12) stores view 12. (0, 0) is logged and sets neither number.
PlayerIdentifier::PlayerIdentifier(std::int32_t actor, std::int32_t view) {
    if (actor != 0) {
        actorNumber = actor;
    } else if (view != 0) {
        viewId = view;
    } else {
        Engine::Log::Error("PlayerIdentifier: invalid");
    }
}

std::optional<std::int64_t> PlayerIdentifier::id() const {
    if (actorNumber) {
        return *actorNumber;
    }
    if (viewId) {
        // Widened to 64 bits before multiplying, so view 3000000 gives 3000000000 instead of
        // overflowing 32 bits.
        return static_cast<std::int64_t>(*viewId) * 1000;
    }
    return std::nullopt;
}

int PlayerIdentifier::GetHash() const {
    using GameKit::HashUtils::Combine;
    return Combine(Combine(GameKit::HashUtils::Seed, actorNumber.value_or(0)), viewId.value_or(0));
}

// ---- round description

void RoundData::Write(GameKit::BinaryWriter& writer) const {
    writer.WriteByte(index);
    writer.WriteBool(isLastRound);
    writer.WriteString(sceneName);
    writer.WriteByte(mapSize);
    writer.WriteByte(numPlayers);
    writer.WriteByte(numQualifiedPlayers);
}

void RoundData::Read(GameKit::BinaryReader& reader) {
    index = reader.ReadByte();
    isLastRound = reader.ReadBool();
    sceneName = reader.ReadString();
    mapSize = reader.ReadByte();
    numPlayers = reader.ReadByte();
    numQualifiedPlayers = reader.ReadByte();
    // After a failed read the checks below would judge fields that never arrived. The members are
    // already overwritten at this point, even if a check then refuses them, so a caller must look
    // at the reader's state before using the round.
    if (!reader.ok()) {
        return;
    }
    if (index < 1) {
        reader.Fail("round 0");
    } else if (sceneName.empty()) {
        reader.Fail("no scene name");
    } else if (mapSize < kMinMapSize || mapSize > kMaxMapSize) {
        reader.Fail("map size " + std::to_string(mapSize) + " outside 10-100");
    } else if (numPlayers < kMinPlayers || numPlayers > kMaxPlayers) {
        reader.Fail(std::to_string(numPlayers) + " cars, outside 2-16");
    } else if (numQualifiedPlayers < 1 || numQualifiedPlayers > numPlayers) {
        // With 4 cars, 1 to 4 places pass, while 0 or 5 is refused.
        reader.Fail(std::to_string(numQualifiedPlayers) + " qualifying places for " +
                    std::to_string(numPlayers) + " cars");
    }
}

// ---- round verdict

void RoundOverData::Write(GameKit::BinaryWriter& writer) const {
    writer.WriteByte(index);
    writer.WriteBool(isLastRound);
    writer.WriteBool(timestamp.has_value());
    if (timestamp) {
        writer.WriteInt(*timestamp);
    }
    const std::size_t count = qualifiedPlayers ? qualifiedPlayers->size() : 0;
    if (count > kMaxQualifiedPlayers) {
        writer.Fail(std::to_string(count) + " qualified players do not fit the count byte");
        return;
    }
    // A missing list and an empty one both send 0, which Read turns back into a missing list.
    writer.WriteByte(static_cast<std::int64_t>(count));
    if (!qualifiedPlayers) {
        return;
    }
    for (auto it = qualifiedPlayers->rbegin(); it != qualifiedPlayers->rend(); ++it) {
        writer.WriteInt(it->actorNumber.value_or(0));
        writer.WriteInt(it->viewId.value_or(0));
    }
}

void RoundOverData::Read(GameKit::BinaryReader& reader) {
    index = reader.ReadByte();
    isLastRound = reader.ReadBool();
    timestamp.reset();
    if (reader.ReadBool()) {
        timestamp = reader.ReadInt();
    }
    const std::uint8_t count = reader.ReadByte();
    // Cleared ahead of the early returns, so a reused object keeps no players from an earlier
    // message. The local ranking is not part of the bytes and is just reset here.
    qualifiedPlayers.reset();
    lastRoundLocalPlayerRanking.reset();
    if (!reader.ok()) {
        return;
    }
    // A count that promises more than the bytes hold is refused before anything is built.
    if (reader.remaining() < static_cast<std::size_t>(count) * 8) {
        reader.Fail(std::to_string(count) + " qualified players in " +
                    std::to_string(reader.remaining()) + " bytes");
        return;
    }
    if (count == 0) {
        return;
    }
    std::vector<PlayerIdentifier> players;
    players.reserve(count);
    for (int i = 0; i < count && reader.ok(); ++i) {
        const std::int32_t actor = reader.ReadInt();
        const std::int32_t view = reader.ReadInt();
        players.emplace_back(actor, view);
    }
    qualifiedPlayers = std::move(players);
}

// ---- player round over

Net::PropertyTable PlayerRoundOverMessage::Encode() const {
    Net::PropertyTable table;
    // The index is cut to its low byte, which leaves rounds 1 to 255 unchanged. Decode reads it
    // back into a byte as well.
    table.Set(Net::PropertyKey(std::uint8_t{RoundIndex}),
              static_cast<std::uint8_t>(roundIndex & 0xFF));
    table.Set(Net::PropertyKey(std::uint8_t{ActorNumber}),
              playerIdentifier.actorNumber.value_or(0));
    table.Set(Net::PropertyKey(std::uint8_t{ViewId}), playerIdentifier.viewId.value_or(0));
    table.Set(Net::PropertyKey(std::uint8_t{Timestamp}), timestamp);
    return table;
}

std::optional<PlayerRoundOverMessage> PlayerRoundOverMessage::Decode(
    const Net::PropertyTable& table, std::string& error) {
    std::uint8_t round = 0;
    std::int32_t actor = 0;
    std::int32_t view = 0;
    std::int32_t stamp = 0;
    if (!table.TryGet(Net::PropertyKey(std::uint8_t{RoundIndex}), round) ||
        !table.TryGet(Net::PropertyKey(std::uint8_t{ActorNumber}), actor) ||
        !table.TryGet(Net::PropertyKey(std::uint8_t{ViewId}), view) ||
        !table.TryGet(Net::PropertyKey(std::uint8_t{Timestamp}), stamp)) {
        error = "invalid customData";
        return std::nullopt;
    }
    if (round == 0) {
        error = "round 0";
        return std::nullopt;
    }
    // Checked before the constructor runs, which would log (0, 0) and still produce an identifier
    // that names nobody.
    if (actor == 0 && view == 0) {
        error = "invalid playerIdentifier";
        return std::nullopt;
    }
    PlayerRoundOverMessage message;
    message.roundIndex = round;
    message.playerIdentifier = PlayerIdentifier(actor, view);
    message.timestamp = stamp;
    return message;
}

}  // namespace BattleRoyale
