/*
 * Checks how a gameplay manager attaches to the network manager: it adjusts outgoing requests
 * through override hooks and receives the client's callbacks. A recording subclass counts each
 * call and writes recognisable values into the requests, which the tests then look for in the
 * client's settings and the room. Everything runs in offline mode, so no server is started. The
 * remaining tests cover removal, a missing network manager, a duplicate and a disabled component.
 */
#include <gtest/gtest.h>

#include "ManagerScenes.h"
#include "network/NetworkGameplayManager.h"

namespace {

using GameKit::NetworkManager;

// Adjusts every room it asks for and counts what the service tells it.
class RecordingGameplayManager : public GameKit::NetworkGameplayManager {
public:
    int connects = 0;
    int creates = 0;
    int joinRandoms = 0;
    int joinedRooms = 0;
    int events = 0;

    // The settings arrive by reference, so what is written here is what the client connects with.
    // The 777 only has to be recognisable in the check.
    void OnConnectOverride(Net::ConnectionSettings& settings) override {
        ++connects;
        settings.connectTimeoutMs = 777;
    }
    void OnCreateRoomOverride(Net::RoomCreationOptions& options,
                              std::optional<Net::LobbyDescriptor>&) override {
        ++creates;
        options.maxPlayers = 12;
    }
    void OnJoinRandomRoomOverride(std::optional<Net::LobbyDescriptor>&,
                                  Net::PropertyTable& expected) override {
        ++joinRandoms;
        // The value is stored as a one-byte integer, and the test reads it back into a variable of
        // the same type.
        expected.Set("GMod", std::uint8_t{1});
    }
    void OnJoinedRoom() override { ++joinedRooms; }
    void OnEvent(Net::ReceivedEvent&) override { ++events; }
};

class NetworkGameplayManagerTest : public Testing::ManagerSceneTest {
protected:
    void SetUp() override {
        // Without this the manager would go offline on its own and the counters would include
        // calls the test did not make.
        configure = [](NetworkManager& m) { m.SetAutoPlayOffline(false); };
        RegisterScenes();
    }
    // The hooks are in place as soon as this returns; the tests count them without stepping a
    // frame first.
    RecordingGameplayManager& AddGameplayManager(const std::string& name = "GameplayManager") {
        return world.CreateObject(name).AddComponent<RecordingGameplayManager>();
    }
};

TEST_F(NetworkGameplayManagerTest, ItAdjustsEveryRequestAndHearsTheService) {
    NetworkManager& manager = Start();
    RecordingGameplayManager& gameplay = AddGameplayManager();
    EXPECT_EQ(gameplay.networkManager(), &manager);

    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    EXPECT_EQ(gameplay.connects, 1);
    EXPECT_EQ(client().settings().connectTimeoutMs, 777);
    ASSERT_TRUE(manager.JoinRandomRoom());
    EXPECT_EQ(gameplay.joinRandoms, 1);
    // Offline, join-random makes a room with the expected properties.
    std::uint8_t mode = 0;
    EXPECT_TRUE(client().currentRoom()->customProperties().TryGet("GMod", mode));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(gameplay.joinedRooms, 1);
    // Receivers::All includes the sender, so the only client in the room hears its own event.
    ASSERT_TRUE(client().RaiseEvent(5, Net::EventOptions{Net::Receivers::All, true}));
    EXPECT_EQ(gameplay.events, 1);

    ASSERT_TRUE(client().LeaveRoom());
    ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
    // One creation in total: the room that join-random made earlier went through the join hook and
    // not through this one.
    EXPECT_EQ(gameplay.creates, 1);
    EXPECT_EQ(client().currentRoom()->maxPlayers(), 12);
}

TEST_F(NetworkGameplayManagerTest, GoingAwayRemovesItsHooksAndItsRegistration) {
    NetworkManager& manager = Start();
    RecordingGameplayManager& gameplay = AddGameplayManager();
    EXPECT_EQ(manager.onCreateRoomOverride.Count(), 1u);
    // The ref tells later whether the component is gone, as the reference gameplay must not be
    // used after the destruction.
    Engine::Ref<RecordingGameplayManager> ref = &gameplay;
    Engine::DestroyImmediate(&gameplay.sceneObject());
    EXPECT_EQ(manager.onConnectOverride.Count(), 0u);
    EXPECT_EQ(manager.onCreateRoomOverride.Count(), 0u);
    EXPECT_EQ(manager.onJoinRandomRoomOverride.Count(), 0u);
    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
    // With the hook removed the room gets 4 places, not the 12 the recorder would have set.
    EXPECT_EQ(client().currentRoom()->maxPlayers(), 4);
    EXPECT_FALSE(ref.IsLive());
}

TEST_F(NetworkGameplayManagerTest, WithoutANetworkManagerItWorksAlone) {
    RecordingGameplayManager& gameplay = AddGameplayManager();
    EXPECT_EQ(gameplay.networkManager(), nullptr);
    gameplay.SetLoaded();
    EXPECT_TRUE(gameplay.isLoaded());
    // A network manager that comes later is not touched when the gameplay manager goes.
    auto& manager = world.CreateObject("NetworkManager").AddComponent<NetworkManager>();
    manager.SetAutoPlayOffline(false);
    Engine::DestroyImmediate(&gameplay.sceneObject());
    // Nothing was registered with this later manager, so its count is zero, and connecting shows
    // that it still works.
    EXPECT_EQ(manager.onCreateRoomOverride.Count(), 0u);
    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    EXPECT_TRUE(client().isConnectedAndReady());
}

// The duplicate's object stays readable until the next frame, so its counters are checked before
// Frame runs and the number of managers after it.
TEST_F(NetworkGameplayManagerTest, ASecondOneIsRemovedBeforeItRegistersAnything) {
    NetworkManager& manager = Start();
    RecordingGameplayManager& first = AddGameplayManager("First");
    RecordingGameplayManager& second = AddGameplayManager("Second");
    EXPECT_EQ(manager.onConnectOverride.Count(), 1u);
    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
    EXPECT_EQ(first.joinedRooms, 1);
    EXPECT_EQ(second.joinedRooms, 0);
    EXPECT_EQ(second.connects, 0);
    Frame();
    EXPECT_EQ(world.FindObjectsOfType<RecordingGameplayManager>().size(), 1u);
}

TEST_F(NetworkGameplayManagerTest, ADisabledManagerHearsNothing) {
    Start();
    RecordingGameplayManager& gameplay = AddGameplayManager();
    gameplay.SetEnabled(false);
    // The client is driven directly here, so this covers the service callbacks and not the request
    // hooks.
    ASSERT_TRUE(client().ConnectOffline());
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(gameplay.joinedRooms, 0);
}

}  // namespace
