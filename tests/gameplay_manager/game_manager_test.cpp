#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "../modes/BattleRoyaleFixture.h"
#include "gameplay/manager/GameManager.h"
#include "modes/GameMode.h"
#include "network/NetworkCodes.h"

namespace BattleRoyaleTesting {
namespace {

const Net::PropertyKey kGameMode(GameKit::NetworkCodes::Property::GameMode);

class GameManagerTest : public BattleRoyaleTest {
protected:
    GameManager* Manager() {
        return dynamic_cast<GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
    }
    const Net::Room* Room() {
        const Net::Client* client = GameKit::NetworkClient::Of(world);
        return client != nullptr ? client->currentRoom() : nullptr;
    }
};

// The offline room carries the offline mode's index, lists it for the lobby and has the first
// round's places; joining it makes that mode current.
TEST_F(GameManagerTest, TheOfflineRoomPlaysTheOfflineMode) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 6}, {Content::kBattleRoyaleRoundScene, 10, 3}}));
    ASSERT_TRUE(StepUntil([&] { return Room() != nullptr; })) << Describe();
    std::uint8_t index = 255;
    EXPECT_TRUE(Room()->customProperties().TryGet(kGameMode, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Room()->propertiesListedInLobby(), std::vector<Net::PropertyKey>{kGameMode});
    EXPECT_EQ(Room()->maxPlayers(), 6);
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(Manager()->gameMode(), Mode());
    EXPECT_TRUE(Manager()->SingletonDontDestroyOnLoad());
}

TEST_F(GameManagerTest, QuickPlayLooksOnlyForRoomsOfItsMode) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(StepUntil([&] { return Room() != nullptr; }));
    std::optional<Net::LobbyDescriptor> lobby;
    Net::PropertyTable expected;
    Manager()->OnJoinRandomRoomOverride(lobby, expected);
    std::uint8_t index = 255;
    EXPECT_TRUE(expected.TryGet(kGameMode, index));
    // In the offline room the client is offline: the offline mode is what it would ask for.
    EXPECT_EQ(index, Manager()->offlineGameModeIndex());
}

TEST_F(GameManagerTest, LeavingTheRoomLeavesNoModeAndSaysSo) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(
        StepUntil([&] { return Manager() != nullptr && Manager()->gameMode() != nullptr; }));
    int changes = 0;
    // Removed before `changes` goes: the manager outlives the test body and leaves the room again
    // when the world closes.
    const auto token = Manager()->onGameModeChange.Add([&changes] { ++changes; });
    Manager()->OnLeftRoom();
    Manager()->onGameModeChange.Remove(token);
    EXPECT_EQ(Manager()->gameMode(), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(CurrentState(), State::None);
}

// A connection lost under a running mode reboots into an offline room, so the loss is told and
// the mode runs again; leaving on purpose reboots nothing.
TEST_F(GameManagerTest, ALostConnectionRebootsOfflineAndALeaveOnPurposeDoesNot) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(
        StepUntil([&] { return Manager() != nullptr && Manager()->gameMode() != nullptr; }));
    int reboots = 0;
    const auto token = GameKit::NetworkManager::onReboot.Add(
        [&reboots](const GameKit::NetworkManager::RebootContext&) { ++reboots; });
    for (const Net::DisconnectCause cause :
         {Net::DisconnectCause::None, Net::DisconnectCause::ClientDisconnect}) {
        Manager()->OnDisconnected(cause);
        StepUntil([] { return false; }, 0.2);
        EXPECT_EQ(reboots, 0) << Net::ToString(cause);
    }
    Manager()->OnDisconnected(Net::DisconnectCause::ServerTimeout);
    EXPECT_TRUE(StepUntil([&] {
        return reboots == 1 && Room() != nullptr && Room()->isOffline() &&
               CurrentState() == State::WaitingForPlayers;
    })) << Describe();
    GameKit::NetworkManager::onReboot.Remove(token);
    EXPECT_EQ(reboots, 1);
}

// A room whose "GMod" is not a byte cannot say its mode: the error is logged and the mode in
// place stays.
TEST_F(GameManagerTest, AGameModeOfTheWrongTypeKeepsTheModeInPlace) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(
        StepUntil([&] { return Manager() != nullptr && Manager()->gameMode() != nullptr; }));
    GameKit::GameMode* before = Manager()->gameMode();
    Net::Client* client = GameKit::NetworkClient::Of(world);
    Net::PropertyTable changes;
    changes.Set(kGameMode, std::int32_t{1});
    ASSERT_TRUE(client->SetRoomProperties(changes));
    Manager()->OnJoinedRoom();
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "GameManager: OnJoinedRoom: null/invalid GameMode property"));
    EXPECT_EQ(Manager()->gameMode(), before);
}

TEST_F(GameManagerTest, ARebootIntoAnotherProgramsIdentifierIsNoModeOfOurs) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    ASSERT_TRUE(StepUntil([&] { return Manager() != nullptr; }));
    EXPECT_FALSE(Manager()->GetGameModeFromRebootContext().has_value());
    auto& stranger = world.CreateAsset<GameKit::GameModeIdentifier>();
    GameKit::NetworkManager::onReboot.Invoke(GameKit::NetworkManager::RebootContext(
        static_cast<GameKit::GameModeIdentifier*>(&stranger)));
    EXPECT_FALSE(Manager()->GetGameModeFromRebootContext().has_value());
}

}  // namespace
}  // namespace BattleRoyaleTesting
