/*
 * Pins the byte layout of the round messages and what the receiver refuses. Encode turns a record
 * into bytes that are compared with a layout written out by hand and then decoded again;
 * PlayerRoundOverMessage travels as a property table instead and reports its refusal through an
 * error string. The refusal cases start from a valid message and spoil it, so a failure points at
 * the rule that broke. A change to these bytes breaks play between clients that do not share it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/HashUtils.h"
#include "core/Serialization.h"
#include "engine/Log.h"
#include "modes/RoundMessages.h"
#include "net/PropertyTable.h"

namespace {

using BattleRoyale::PlayerIdentifier;
using BattleRoyale::PlayerRoundOverMessage;
using BattleRoyale::RoundData;
using BattleRoyale::RoundOverData;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a vector of its own, as the slice belongs to the serializer. An empty
// result means that the record was refused.
template <class Record>
Bytes Encode(const Record& record) {
    const Net::ByteSlice* slice = GameKit::Serialization::Serialize(record);
    if (slice == nullptr) {
        return {};
    }
    return Bytes(slice->bytes().begin(), slice->bytes().end());
}

// The arguments follow the order in which the fields are written.
RoundData Round(int index, const std::string& scene, int map, int cars, int qualified) {
    RoundData round;
    round.index = index;
    round.sceneName = scene;
    round.mapSize = map;
    round.numPlayers = cars;
    round.numQualifiedPlayers = qualified;
    return round;
}

// One byte of index, two of string length with the high byte first, six characters, then a byte
// each for map, cars and qualifiers: 1 + 2 + 6 + 3 = 12. The map size 60 is 0x3C.
TEST(RoundData, TwelveBytesInLayoutOrderAndBack) {
    const RoundData round = Round(2, "Arena2", 60, 8, 4);
    const Bytes bytes = Encode(round);
    const Bytes expected = {0x02, 0x00, 0x06, 'A', 'r', 'e', 'n', 'a', '2', 0x3C, 0x08, 0x04};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(GameKit::Serialization::Deserialize<RoundData>(std::span(bytes)), round);
}

// What no master sends is refused as a whole, so no client builds a 255-map or waits for 0 cars.
TEST(RoundData, RefusesRoundsNoMasterSends) {
    Engine::ScopedLogCapture capture;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each row departs from round 1, scene S, map 50, 8 cars, 4 qualifying. The 1-car row lowers
    // the qualifiers too, so that the car count is its only offence. The last row claims 9
    // characters where 4 bytes remain.
    const std::vector<Case> cases = {
        {"round 0", {0x00, 0x00, 0x01, 'S', 50, 8, 4}},
        {"no scene", {0x01, 0x00, 0x00, 50, 8, 4}},
        {"map 9", {0x01, 0x00, 0x01, 'S', 9, 8, 4}},
        {"map 101", {0x01, 0x00, 0x01, 'S', 101, 8, 4}},
        {"1 car", {0x01, 0x00, 0x01, 'S', 50, 1, 1}},
        {"17 cars", {0x01, 0x00, 0x01, 'S', 50, 17, 4}},
        {"0 qualify", {0x01, 0x00, 0x01, 'S', 50, 8, 0}},
        {"more qualify than cars", {0x01, 0x00, 0x01, 'S', 50, 8, 9}},
        {"cut short", {0x01, 0x00, 0x01, 'S', 50, 8}},
        {"string longer than the bytes", {0x01, 0x00, 0x09, 'S', 50, 8, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GameKit::Serialization::Deserialize<RoundData>(std::span(c.bytes))) << c.what;
    }
    // Every refusal says why.
    EXPECT_EQ(capture.sink().Entries().size(), cases.size());
}

// The index has one byte on the wire, and 256 cut to a byte would be 0. The sender refuses it, so
// nothing goes out.
TEST(RoundData, AValueBeyondAByteIsNotSent) {
    Engine::ScopedLogCapture capture;
    EXPECT_TRUE(Encode(Round(256, "S", 50, 8, 4)).empty());
}

// Index, last-round flag, timestamp flag, four timestamp bytes with the low byte first, and a
// count of 0 make 8. A count of 0 decodes as no list, so the receiver cannot tell an empty list
// from a missing one.
TEST(RoundOverData, EmptyVerdictIsEightBytesAndDecodesWithoutAList) {
    RoundOverData verdict;
    verdict.index = 3;
    verdict.isLastRound = true;
    verdict.timestamp = 0x11223344;
    verdict.qualifiedPlayers = std::vector<PlayerIdentifier>{};
    verdict.lastRoundLocalPlayerRanking = 0;
    const Bytes bytes = Encode(verdict);
    const Bytes expected = {0x03, 0x01, 0x01, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(bytes, expected);
    const std::optional<RoundOverData> decoded =
        GameKit::Serialization::Deserialize<RoundOverData>(std::span(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->timestamp, 0x11223344);
    EXPECT_FALSE(decoded->qualifiedPlayers.has_value());
    // The ranking is the receiver's own.
    EXPECT_FALSE(decoded->lastRoundLocalPlayerRanking.has_value());
}

// Identifiers travel as ints: a view id of 1001 or an actor number of 300 arrives as itself,
// not as the car its low byte names. The list goes out last first and arrives in that order.
TEST(RoundOverData, IdentifiersTravelWholeAndReversed) {
    // The timestamp stays unset: its flag is 0 and its four bytes are left out, which gives a
    // 4-byte head.
    RoundOverData verdict;
    verdict.index = 1;
    verdict.qualifiedPlayers = std::vector<PlayerIdentifier>{
        PlayerIdentifier(300, 0), PlayerIdentifier(0, 1001), PlayerIdentifier(2, 0)};
    const Bytes bytes = Encode(verdict);
    // index, last, no timestamp, count, then 3 × (actor int, view int).
    ASSERT_EQ(bytes.size(), 4u + 3 * 8);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 12), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
    // 1001 is 0x03E9, sent low byte first; its low byte alone would be 233.
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 20), (Bytes{0, 0, 0, 0, 0xE9, 0x03, 0, 0}));
    const std::optional<RoundOverData> decoded =
        GameKit::Serialization::Deserialize<RoundOverData>(std::span(bytes));
    ASSERT_TRUE(decoded && decoded->qualifiedPlayers);
    const std::vector<PlayerIdentifier> expected = {
        PlayerIdentifier(2, 0), PlayerIdentifier(0, 1001), PlayerIdentifier(300, 0)};
    EXPECT_EQ(*decoded->qualifiedPlayers, expected);
}

// The count promises two pairs, 16 bytes, but only 8 follow. The second message sets the timestamp
// flag and brings two of the four bytes.
TEST(RoundOverData, ACountBeyondTheBytesIsRefused) {
    Engine::ScopedLogCapture capture;
    const Bytes bytes = {0x01, 0x00, 0x00, 0x02, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(GameKit::Serialization::Deserialize<RoundOverData>(std::span(bytes)));
    const Bytes truncatedStamp = {0x01, 0x00, 0x01, 0x44, 0x33};
    EXPECT_FALSE(GameKit::Serialization::Deserialize<RoundOverData>(std::span(truncatedStamp)));
}

// The message as a whole is accepted and the entry keeps its place in the list, so a reader has to
// ask isValid before using it.
TEST(RoundOverData, APairOfZerosIsAnEmptyEntry) {
    Engine::ScopedLogCapture capture;
    const Bytes bytes = {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto decoded = GameKit::Serialization::Deserialize<RoundOverData>(std::span(bytes));
    ASSERT_TRUE(decoded && decoded->qualifiedPlayers);
    ASSERT_EQ(decoded->qualifiedPlayers->size(), 1u);
    EXPECT_FALSE((*decoded->qualifiedPlayers)[0].isValid());
    EXPECT_TRUE(capture.sink().Contains(Engine::LogType::Error, "PlayerIdentifier: invalid"));
}

// Zero stands for absent in both arguments. A human's id is the actor number and an AI car's is
// the view id times 1000, which keeps human 3 and AI 3 apart as 3 and 3000.
TEST(PlayerIdentifier, ActorWinsThenViewAndAnAiDiffersFromTheHumanOfTheSameNumber) {
    Engine::ScopedLogCapture capture;
    const PlayerIdentifier human(3, 0);
    const PlayerIdentifier ai(0, 3);
    EXPECT_EQ(human.actorNumber, 3);
    EXPECT_FALSE(human.viewId);
    EXPECT_EQ(ai.viewId, 3);
    EXPECT_FALSE(ai.actorNumber);
    EXPECT_NE(human.GetHash(), ai.GetHash());
    EXPECT_EQ(human.id(), 3);
    EXPECT_EQ(ai.id(), 3000);
    // Both given: the actor number names the car.
    EXPECT_EQ(PlayerIdentifier(5, 1001), PlayerIdentifier(5, 0));
    using GameKit::HashUtils::Combine;
    // The actor number is combined first, then the view id, with an absent one counted as 0.
    EXPECT_EQ(human.GetHash(), Combine(Combine(5381, 3), 0));
    EXPECT_FALSE(PlayerIdentifier(0, 0).isValid());
    // The widest view id does not overflow its id.
    EXPECT_EQ(PlayerIdentifier(0, 2147483647).id(), 2147483647LL * 1000);
}

TEST(PlayerRoundOverMessage, TableRoundTripAndRefusals) {
    PlayerRoundOverMessage message;
    message.roundIndex = 2;
    message.playerIdentifier = PlayerIdentifier(0, 1001);
    // Negative on purpose: service time wraps around, so the sign has to survive the trip.
    message.timestamp = -5;
    std::string error;
    const auto decoded = PlayerRoundOverMessage::Decode(message.Encode(), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->roundIndex, 2);
    EXPECT_EQ(decoded->playerIdentifier, PlayerIdentifier(0, 1001));
    EXPECT_EQ(decoded->timestamp, -5);

    Net::PropertyTable wrongType = message.Encode();
    // The key is present but holds a single byte of another type; Decode refuses it and does not
    // convert.
    wrongType.Set(Net::PropertyKey(std::uint8_t{1}), std::uint8_t{3});
    EXPECT_FALSE(PlayerRoundOverMessage::Decode(wrongType, error));
    EXPECT_EQ(error, "invalid customData");

    // Encoded afresh, so the missing key is the only defect.
    Net::PropertyTable missing = message.Encode();
    missing.Remove(Net::PropertyKey(std::uint8_t{3}));
    EXPECT_FALSE(PlayerRoundOverMessage::Decode(missing, error));

    // An empty identifier can be encoded; it is Decode that turns it away, with a reason of its
    // own.
    message.playerIdentifier = PlayerIdentifier();
    EXPECT_FALSE(PlayerRoundOverMessage::Decode(message.Encode(), error));
    EXPECT_EQ(error, "invalid playerIdentifier");
}

}  // namespace
