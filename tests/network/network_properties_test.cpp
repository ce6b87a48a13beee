/*
 * Exercises typed reads and writes of room and player properties through the static
 * NetworkProperties calls, which work on the fixture's client. The tests go from no connection, to
 * a connection without a room, to an offline room, and finally to a served room with a second
 * client. Failed calls are judged by three things: the returned bool, the output value left behind
 * and the error line in the shared log. That log is cleared between steps where an earlier entry
 * could satisfy or spoil a later check. The last test works without a client and guards the key
 * and event constants against duplicates.
 */
#include <gtest/gtest.h>

#include <set>

#include "NetworkFixture.h"
#include "network/NetworkCodes.h"
#include "network/NetworkPlayerCustomProperty.h"
#include "network/NetworkProperties.h"

namespace {

using GameKit::NetworkCodes;
using GameKit::NetworkProperties;

class NetworkPropertiesTest : public Testing::NetworkWorldTest {
protected:
    // A fatal assertion leaves just this helper, not the calling test, so a test goes on with its
    // own checks even if the room was not made.
    void OfflineRoom() {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    }
    bool Error(const std::string& line) { return log().Contains(Engine::LogType::Error, line); }
};

TEST_F(NetworkPropertiesTest, ReadersCheckTheExactStoredType) {
    OfflineRoom();
    ASSERT_TRUE(client().SetRoomProperties(
        {{NetworkCodes::Property::GameMode, std::int32_t{3}}, {"Null", nullptr}}));

    // Starting at 9 makes the reset visible: the stored int32 3 would fit a byte, yet the read
    // fails on the type and leaves 0, neither the old 9 nor a converted 3.
    std::uint8_t mode = 9;
    EXPECT_FALSE(NetworkProperties::GetRoom(NetworkCodes::Property::GameMode, mode));
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(Error("NetworkProperties::GetRoom: invalid type"));
    std::int32_t asInt = 0;
    EXPECT_TRUE(NetworkProperties::GetRoom(NetworkCodes::Property::GameMode, asInt));
    EXPECT_EQ(asInt, 3);

    // A stored none is the wrong type for every reader.
    log().Clear();
    // Both start values differ from the type's default, so false and empty text afterwards prove
    // that a failed read resets its output.
    bool flag = true;
    std::string text = "x";
    EXPECT_FALSE(NetworkProperties::GetRoom("Null", flag));
    EXPECT_FALSE(NetworkProperties::GetRoom("Null", text));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(log().Count(Engine::LogType::Error, "NetworkProperties::GetRoom: invalid type"), 2);

    // A key not set yet is normal and quiet.
    log().Clear();
    EXPECT_FALSE(NetworkProperties::GetRoom(NetworkCodes::Property::RoundOver, asInt));
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(NetworkPropertiesTest, RoomAccessNeedsAReadyConnectionAndARoom) {
    std::int32_t value = 0;
    // The checks run in a fixed order: the connection first, then the room. The same call
    // therefore reports a different error after ConnectOffline, and succeeds once a room exists.
    EXPECT_FALSE(NetworkProperties::GetRoom("TMSt", value));
    EXPECT_TRUE(Error("NetworkProperties::GetRoom: not IsConnectedAndReady"));
    EXPECT_FALSE(NetworkProperties::SetRoom("TMSt", std::int32_t{5}));
    EXPECT_TRUE(Error("NetworkProperties::SetRoom: not IsConnectedAndReady"));
    ASSERT_TRUE(client().ConnectOffline());
    EXPECT_FALSE(NetworkProperties::GetRoom("TMSt", value));
    EXPECT_TRUE(Error("NetworkProperties::GetRoom: null CurrentRoom"));
    EXPECT_FALSE(NetworkProperties::SetRoom("TMSt", std::int32_t{5}));
    EXPECT_TRUE(Error("NetworkProperties::SetRoom: null CurrentRoom"));
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_TRUE(NetworkProperties::SetRoom("TMSt", std::int32_t{5}));
    EXPECT_TRUE(NetworkProperties::GetRoom("TMSt", value));
    EXPECT_EQ(value, 5);
}

TEST_F(NetworkPropertiesTest, PlayerAccessReadsTheLocalCopyOfAnyPlayer) {
    client();
    std::string model;
    EXPECT_FALSE(NetworkProperties::GetPlayer(nullptr, NetworkCodes::Property::PlayerModel, model));
    EXPECT_TRUE(Error("NetworkProperties::GetPlayer: null player"));
    EXPECT_FALSE(NetworkProperties::SetPlayer(nullptr, NetworkCodes::Property::PlayerModel,
                                              std::string("Buggy")));
    EXPECT_TRUE(Error("NetworkProperties::SetPlayer: null player"));

    // Outside a room the local copy changes at once, without any connection.
    EXPECT_TRUE(NetworkProperties::SetLocalPlayer(NetworkCodes::Property::PlayerNumbering,
                                                  std::uint8_t{4}));
    std::uint8_t number = 0;
    // The byte 4 is read back without stepping the world, which shows that the write reached the
    // local copy within the call.
    EXPECT_TRUE(NetworkProperties::GetPlayer(client().localPlayer(),
                                             NetworkCodes::Property::PlayerNumbering, number));
    EXPECT_EQ(number, 4);
    std::int32_t wrong = 0;
    EXPECT_FALSE(NetworkProperties::GetPlayer(client().localPlayer(),
                                              NetworkCodes::Property::PlayerNumbering, wrong));
    EXPECT_TRUE(Error("NetworkProperties::GetPlayer: invalid type"));

    NetworkProperties::RemoveAllForLocalPlayer(true);
    EXPECT_TRUE(client().localPlayer()->customProperties().empty());
}

TEST_F(NetworkPropertiesTest, EqualsForAllPlayersNeedsTheLocalPlayerAmongThem) {
    // Having no players to compare counts as false with an error, not as a trivially true answer.
    EXPECT_FALSE(NetworkProperties::IsTrueForAllPlayers(NetworkCodes::Property::PlayerDead));
    EXPECT_TRUE(Error("NetworkProperties::EqualsForAllPlayers: no players"));
    OfflineRoom();
    log().Clear();
    // In a room with one player who lacks the key, the answer is still false, but now without a
    // log entry.
    EXPECT_FALSE(NetworkProperties::IsTrueForAllPlayers(NetworkCodes::Property::PlayerDead));
    EXPECT_TRUE(log().Entries().empty());
    ASSERT_TRUE(NetworkProperties::SetLocalPlayer(NetworkCodes::Property::PlayerDead, true));
    EXPECT_TRUE(NetworkProperties::IsTrueForAllPlayers(NetworkCodes::Property::PlayerDead));
    // Boxed equality: a byte is not an int.
    ASSERT_TRUE(
        NetworkProperties::SetLocalPlayer(NetworkCodes::Property::LevelLoaded, std::uint8_t{3}));
    EXPECT_TRUE(NetworkProperties::EqualsForAllPlayers(NetworkCodes::Property::LevelLoaded,
                                                       Net::PropertyValue(std::uint8_t{3})));
    EXPECT_FALSE(NetworkProperties::EqualsForAllPlayers(NetworkCodes::Property::LevelLoaded,
                                                        Net::PropertyValue(std::int32_t{3})));
}

TEST_F(NetworkPropertiesTest, EqualsForAllPlayersWaitsForEveryPlayerInARoom) {
    StartServer();
    // The host creates the room before the client joins, which makes it the master and gives it
    // the player number 1 used further down.
    Net::Client& host = Other("host");
    ASSERT_TRUE(host.CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    ASSERT_TRUE(client().Connect(ServerSettings()));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(client().JoinRoom(host.currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));

    // Taking the round as a byte keeps the boxed type equal to what the players store; an int here
    // would mismatch even with the same number.
    const auto loaded = [](std::uint8_t round) {
        return NetworkProperties::EqualsForAllPlayers(NetworkCodes::Property::LevelLoaded,
                                                      Net::PropertyValue(round));
    };
    ASSERT_TRUE(
        NetworkProperties::SetLocalPlayer(NetworkCodes::Property::LevelLoaded, std::uint8_t{2}));
    // Waits until the client's own copy reads 2, so that the false result below can come from the
    // host alone.
    ASSERT_TRUE(StepUntil([&] {
        std::uint8_t mine = 0;
        return NetworkProperties::GetPlayer(client().localPlayer(),
                                            NetworkCodes::Property::LevelLoaded, mine) &&
               mine == 2;
    }));
    // The host has not said anything yet: a missing key is a mismatch, not an error.
    EXPECT_FALSE(loaded(2));
    // A present but different value is the second kind of mismatch. Waiting for the key to arrive
    // makes sure that 0 against 2 is compared, not an absent key again.
    ASSERT_TRUE(
        host.SetLocalPlayerProperties({{NetworkCodes::Property::LevelLoaded, std::uint8_t{0}}}));
    ASSERT_TRUE(StepUntil([&] {
        return client().currentRoom()->GetPlayer(1)->customProperties().Contains(
            NetworkCodes::Property::LevelLoaded);
    }));
    EXPECT_FALSE(loaded(2));
    ASSERT_TRUE(
        host.SetLocalPlayerProperties({{NetworkCodes::Property::LevelLoaded, std::uint8_t{2}}}));
    // With the host's 2 delivered, both players hold the byte 2 and the comparison turns true.
    EXPECT_TRUE(StepUntil([&] { return loaded(2); }));

    // Only the master writes room properties; another player's request is refused by the
    // server and the local copy stays as it was.
    EXPECT_TRUE(NetworkProperties::SetRoom("TMSt", std::int32_t{1}));
    // Gives the server's answer time to arrive; an immediate read could not tell a refused write
    // from one still under way.
    Settle();
    std::int32_t stamp = 0;
    EXPECT_FALSE(NetworkProperties::GetRoom("TMSt", stamp));
}

TEST(NetworkCodes, EveryKeyIsDistinct) {
    using P = NetworkCodes::Property;
    // A set drops equal entries, so two keys sharing one string would leave 12 entries instead of
    // 13. A new key has to be added both here and to the expected count.
    const std::set<std::string_view> keys = {P::GameMode,
                                             P::StartMatchTimerStartTimestamp,
                                             P::StartRoundTimerIndex,
                                             P::StartRoundTimerStartTimestamp,
                                             P::StartRoundNumPlayers,
                                             P::RoundOver,
                                             P::SpawnPoints,
                                             P::LevelLoaded,
                                             P::PlayerNumbering,
                                             P::PlayerDead,
                                             P::PlayerModel,
                                             NetworkCodesVolteka::Property::State,
                                             NetworkCodesVolteka::Property::MapSize};
    EXPECT_EQ(keys.size(), 13u);
    // Event codes are bytes and are compared among themselves, apart from the string keys.
    const std::set<std::uint8_t> events = {
        NetworkCodes::Event::LoadRound, NetworkCodes::Event::PlayerRoundOver,
        NetworkCodes::Event::RoundOver, NetworkCodesVolteka::Event::ContactExplosion};
    EXPECT_EQ(events.size(), 4u);
    // Ties the typed player property to the shared constant, so that both ways of access reach the
    // same entry.
    EXPECT_EQ(GameKit::NetworkPlayerCustomPropertyLevelLoaded::PropertyKey, P::LevelLoaded);
}

}  // namespace
