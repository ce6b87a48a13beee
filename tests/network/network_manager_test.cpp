/*
 * Runs a NetworkManager inside a test world and checks what it reports: state changes, events,
 * failure flags, log lines and the room its client ends up in. A test that needs other settings
 * assigns configure before Start(), usually to turn the automatic offline start off so that it can
 * connect by hand. Several requests are made in offline mode, where their result can be read
 * straight after the call. The PlayerLeftTest cases go through a server with further raw clients
 * and so poll for each effect. The last tests feed tables of causes and codes to
 * OnlineFailureReason and need no world.
 */
#include <gtest/gtest.h>

#include "ManagerScenes.h"
#include "network/NetworkCodes.h"

namespace {

using GameKit::NetworkManager;
using State = NetworkManager::State;

class NetworkManagerTest : public Testing::ManagerSceneTest {};

// The test asks for no connection: a single step has to take the manager through Busy into an
// offline room.
TEST_F(NetworkManagerTest, TheGameStartsInAnOfflineRoomOnItsFirstFrame) {
    RegisterScenes();
    int offlineDone = 0;
    // The event is static, so it can be connected before a manager exists, and a routine that
    // finished early would still be counted.
    Engine::ScopedConnection<> done(NetworkManager::onPlayOfflineDone, [&] { ++offlineDone; });
    NetworkManager& manager = Start();
    std::vector<State> states;
    std::vector<bool> interactable;
    manager.onStateChange.Add([&](State s) { states.push_back(s); });
    manager.onCanvasGroupInteractableChange.Add([&](bool v) { interactable.push_back(v); });
    // The starting value matters: the one true recorded below is then a real change from false.
    EXPECT_FALSE(manager.canvasGroupInteractable());

    world.Step(0.02f);

    EXPECT_EQ(manager.state(), State::OfflineRoom);
    // Comparing the whole list also catches a repeated or additional transition, which a look at
    // the final state would miss.
    EXPECT_EQ(states, (std::vector<State>{State::Busy, State::OfflineRoom}));
    EXPECT_TRUE(manager.canvasGroupInteractable());
    EXPECT_EQ(interactable, std::vector<bool>{true});
    EXPECT_EQ(offlineDone, 1);
    EXPECT_FALSE(manager.isBusy());
    ASSERT_NE(client().currentRoom(), nullptr);
    EXPECT_TRUE(client().offlineMode());
    EXPECT_TRUE(client().isMasterClient());
    EXPECT_EQ(manager.initialSceneBuildIndex(), 0);
    // The manager carries its own networked-object identity.
    ASSERT_NE(manager.networkObjectView(), nullptr);
    EXPECT_EQ(manager.networkObjectView()->viewId(), NetworkManager::kNetworkObjectViewId);
    EXPECT_EQ(LogCount("C_PlayOffline: Stop"), 1);
    EXPECT_EQ(client().localPlayer()->nickname(), GameKit::Nickname::Value());
}

// Shows which times to live reach the room as set and which are replaced by 0.
TEST_F(NetworkManagerTest, CreateRoomPassesOnlyMeaningfulTimesToLive) {
    configure = [](NetworkManager& m) { m.SetAutoPlayOffline(false); };
    RegisterScenes();
    NetworkManager& manager = Start();
    struct Case {
        int playerTtl;
        int emptyRoomTtl;
        int expectedPlayerTtl;
        int expectedEmptyRoomTtl;
    };
    // For the player time, -1 passes through as a meaningful value while -2 becomes 0. For the
    // empty room, -5 becomes 0 and the small positive 1 is kept.
    const Case cases[] = {{-1, 0, -1, 0}, {-2, -5, 0, 0}, {0, 300, 0, 300}, {500, 1, 500, 1}};
    for (const Case& c : cases) {
        manager.SetPlayerTtl(c.playerTtl);
        manager.SetEmptyRoomTtl(c.emptyRoomTtl);
        // Connect is refused while a connection is up, so each row has to drop the one left by the
        // row before. The first pass has nothing to drop, which is harmless.
        NetworkManager::Disconnect();
        ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
        ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
        const Net::Room* room = client().currentRoom();
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->playerTtl(), c.expectedPlayerTtl) << c.playerTtl;
        EXPECT_EQ(room->emptyRoomTtl(), c.expectedEmptyRoomTtl) << c.emptyRoomTtl;
    }
}

// The hooks run after the manager has filled in its own settings and before the request goes out,
// so a handler's edits win: the 4 set in configure arrives in the room as 9.
TEST_F(NetworkManagerTest, WhatTheHooksChangeIsWhatIsSent) {
    configure = [](NetworkManager& m) {
        m.SetAutoPlayOffline(false);
        m.SetMaxPlayers(4);
    };
    RegisterScenes();
    NetworkManager& manager = Start();
    std::string nickname;
    manager.onConnectOverride.Add([](Net::ConnectionSettings& s) { s.connectTimeoutMs = 1234; });
    manager.onCreateRoomOverride.Add(
        [](Net::RoomCreationOptions& options, std::optional<Net::LobbyDescriptor>& lobby) {
            // Seeing false here shows that the Private argument was applied before the handler
            // ran.
            EXPECT_FALSE(options.isVisible);
            options.maxPlayers = 9;
            options.roomProperties.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{2});
            lobby = Net::LobbyDescriptor{"Other", Net::LobbyType::SqlLobby};
        });
    int created = 0;
    Engine::ScopedConnection<> sent(NetworkManager::onCreateRoom, [&] { ++created; });

    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    EXPECT_EQ(client().settings().connectTimeoutMs, 1234);
    ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Private));
    const Net::Room* room = client().currentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->maxPlayers(), 9);
    EXPECT_FALSE(room->isVisible());
    EXPECT_EQ(room->lobby().name, "Other");
    // Starts at 0 so that the 2 checked below must have come from the room. The variable has the
    // same type the hook stored.
    std::uint8_t mode = 0;
    EXPECT_TRUE(room->customProperties().TryGet(GameKit::NetworkCodes::Property::GameMode, mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(created, 1);
}

// Each refusal must show in three places: the false return value, an error line and the matching
// flag on the manager.
TEST_F(NetworkManagerTest, RefusedRequestsAreLoggedAndFlagged) {
    configure = [](NetworkManager& m) { m.SetAutoPlayOffline(false); };
    RegisterScenes();
    NetworkManager& manager = Start();

    // An empty name gives two lines, one naming the reason and the general failure line that the
    // other requests share.
    EXPECT_FALSE(manager.JoinRoom(""));
    EXPECT_TRUE(LoggedError("JoinRoom: null roomName"));
    EXPECT_TRUE(LoggedError("JoinRoom: failed"));
    EXPECT_TRUE(manager.joinRoomFailed());

    // Not connected: the client refuses.
    EXPECT_FALSE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
    EXPECT_TRUE(LoggedError("CreateRoom: failed"));
    EXPECT_TRUE(manager.createRoomFailed());
    EXPECT_FALSE(manager.JoinRandomRoom());
    EXPECT_TRUE(LoggedError("JoinRandomRoom: failed"));
    EXPECT_TRUE(manager.joinRandomFailed());

    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Offline));
    // The connection made just above is what causes this refusal, so the first call must succeed
    // for the second to test anything.
    EXPECT_FALSE(manager.Connect(NetworkManager::ConnectMode::Offline));
    EXPECT_TRUE(LoggedError("Connect: failed"));
    EXPECT_TRUE(manager.connectFailed());
}

TEST_F(NetworkManagerTest, DisconnectBeforeAnyConnectDoesNothing) {
    configure = [](NetworkManager& m) { m.SetAutoPlayOffline(false); };
    RegisterScenes();
    NetworkManager& manager = Start();
    NetworkManager::Disconnect();
    // Runs a frame after the call, so that an effect put off until the next update would show in
    // the checks below.
    Frame();
    EXPECT_EQ(client().state(), Net::ClientState::Idle);
    EXPECT_FALSE(manager.disconnectCause().has_value());
}

TEST_F(NetworkManagerTest, ServiceCallbacksWriteTheirLines) {
    RegisterScenes();
    NetworkManager& manager = StartOffline();
    EXPECT_EQ(LogCount("OnConnectedToMaster"), 1);
    EXPECT_EQ(LogCount("OnCreatedRoom"), 1);
    EXPECT_EQ(LogCount("OnJoinedRoom"), 1);
    // The callbacks are called directly with invented codes, so no server has to be brought to
    // fail. A failed random join is expected as a warning, whereas a failed creation is an error.
    manager.OnCreateRoomFailed(-3, "full");
    manager.OnJoinRandomRoomFailed(14, "no match");
    EXPECT_TRUE(LoggedError("OnCreateRoomFailed: -3 - full"));
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "GameKit::NetworkManager: OnJoinRandomRoomFailed: 14 - no match"));
    // Without the log switch the quiet ones stay quiet; the failures never do.
    manager.SetLog(false);
    // Drops the lines of the offline start, so the checks below see just what is written with the
    // switch off.
    log().Clear();
    manager.OnJoinedLobby();
    manager.OnJoinRoomFailed(10, "gone");
    EXPECT_EQ(LogCount("OnJoinedLobby"), 0);
    EXPECT_TRUE(LoggedError("OnJoinRoomFailed: 10 - gone"));
    // Authentication answers may carry secrets: their content is never logged.
    manager.SetLog(true);
    manager.OnCustomAuthenticationResponse(Net::PropertyTable{{"token", "s3cret"}});
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Info, "s3cret"));
}

// Playing offline again must end with the same manager object and with no second one left in the
// world.
TEST_F(NetworkManagerTest, AReloadedFirstSceneKeepsTheOneManager) {
    RegisterScenes();
    NetworkManager& manager = StartOffline();
    int offlineDone = 0;
    // Connected after StartOffline(), so the first offline run is not counted and the expected
    // total is 1.
    Engine::ScopedConnection<> done(NetworkManager::onPlayOfflineDone, [&] { ++offlineDone; });
    NetworkManager::PlayOffline();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    // Gives a duplicate manager time to go away, or to run its own offline routine by mistake,
    // before the counts are taken.
    Settle(0.1);
    EXPECT_EQ(NetworkManager::Instance(), &manager);
    EXPECT_EQ(world.FindObjectsOfType<NetworkManager>().size(), 1u);
    // Only the surviving manager ran the offline routine.
    EXPECT_EQ(offlineDone, 1);
    // One join comes from StartOffline() and one from PlayOffline().
    EXPECT_EQ(LogCount("OnJoinedRoom"), 2);
}

// The master removes a leaving player's networked objects; others leave them to the master.
class PlayerLeftTest : public NetworkManagerTest {
protected:
    void SetUp() override {
        // Crates are no game's cars: the server's car rules are lifted.
        Server::ServerConfig config;
        config.playerTemplate.clear();
        StartServer(config);
        // The crate's template adds nothing of its own. It has to be registered before
        // SpawnAndLeave() instantiates it by this name.
        world.templates().Register("Crate", [](Engine::SceneObject&) {});
        configure = [](NetworkManager& m) {
            m.SetAutoPlayOffline(false);
            // Without this the server itself would remove them.
            m.SetCleanupCacheOnLeave(false);
        };
        RegisterScenes();
    }

    // Lets owner spawn a crate, waits until the world's client has it, then disconnects owner and
    // returns the crate's view id. Without that wait, a later check that the object is gone could
    // pass because it had never arrived. The id is read before the disconnect, so nothing has to
    // be asked of the owner's object afterwards.
    std::int32_t SpawnAndLeave(Net::Client& owner) {
        Engine::SceneObject* crate = owner.Instantiate("Crate", {}, {});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_NE(crate, nullptr);
        const std::int32_t viewId = crate->GetComponent<Net::NetworkObject>()->viewId();
        EXPECT_TRUE(StepUntil([&] { return client().FindObject(viewId) != nullptr; }));
        owner.Disconnect();
        return viewId;
    }
};

// The manager opens the room itself, which makes its client the master when the guest leaves.
TEST_F(PlayerLeftTest, TheMasterRemovesTheObjectsOfAPlayerWhoLeft) {
    NetworkManager& manager = Start();
    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Online));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(manager.CreateRoom(NetworkManager::RoomVisibility::Public));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    Net::Client& guest = Other("guest");
    ASSERT_TRUE(guest.JoinRoom(client().currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom()->playerCount() == 2; }));

    const std::int32_t viewId = SpawnAndLeave(guest);
    // Waits for the departure to be known here first; the removal is polled separately, as it may
    // follow some steps later.
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom()->playerCount() == 1; }));
    EXPECT_TRUE(StepUntil([&] { return client().FindObject(viewId) == nullptr; }));
}

// Here a raw client opens the room and stays its master, so the manager's client sees the guest
// leave as an ordinary member. The crate must still be there afterwards.
TEST_F(PlayerLeftTest, AClientThatIsNotMasterLeavesThemAlone) {
    NetworkManager& manager = Start();
    Net::Client& host = Other("host");
    Net::RoomCreationOptions options;
    // The host creates this room, so the manager's own cleanup setting does not reach it and has
    // to be repeated here. Otherwise the server would remove the crate and hide what the manager
    // does.
    options.cleanupCacheOnLeave = false;
    ASSERT_TRUE(host.CreateRoom("", options, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    ASSERT_TRUE(manager.Connect(NetworkManager::ConnectMode::Online));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(manager.JoinRoom(host.currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    Net::Client& guest = Other("guest");
    ASSERT_TRUE(guest.JoinRoom(host.currentRoom()->name()));
    // The three are the host, the world's client and the guest.
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom()->playerCount() == 3; }));

    const std::int32_t viewId = SpawnAndLeave(guest);
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom()->playerCount() == 2; }));
    // That nothing happens cannot be polled for, so time is allowed to pass in which a wrong
    // removal would show.
    Settle();
    EXPECT_NE(client().FindObject(viewId), nullptr);
}

}  // namespace

namespace {

TEST(OnlineFailureReasonTest, EveryEndOfAConnectionHasItsPhrase) {
    using C = Net::DisconnectCause;
    // The three timeouts share one phrase, and causes without a phrase of their own fall back to
    // "disconnected". The last row casts a bare 77 to show that an unlisted value takes the same
    // fallback.
    const std::pair<C, const char*> cases[] = {
        {C::ConnectFailed, "unreachable"},
        {C::ServerTimeout, "timeout"},
        {C::ClientTimeout, "timeout"},
        {C::HandshakeTimeout, "timeout"},
        {C::ServerFull, "full"},
        {C::ServerShutdown, "server shut down"},
        {C::ProtocolMismatch, "protocol mismatch"},
        {C::InvalidAppId, "wrong app id"},
        {C::ServerDisconnect, "disconnected"},
        {C::ClientDisconnect, "disconnected"},
        {C::MalformedMessages, "disconnected"},
        {C::MessageFlood, "disconnected"},
        {C::None, "disconnected"},
        {static_cast<C>(77), "disconnected"},
    };
    for (const auto& [cause, phrase] : cases) {
        EXPECT_EQ(GameKit::OnlineFailureReason(cause), phrase) << Net::ToString(cause);
    }
}

TEST(OnlineFailureReasonTest, RefusedRequestsSayWhatWasWrong) {
    namespace F = Net::FailureCode;
    struct Case {
        std::int16_t code;
        std::string message;
        std::string reason;
    };
    // For the first six codes the phrase depends on the code alone, so an empty message or "x"
    // changes nothing. For the others the message is cleaned: control characters become spaces,
    // runs of spaces shrink to one and the ends are trimmed, so the NotAllowed row gives "two
    // lines [31m". If nothing is left, as with "\n\t", the code number is shown instead. The last
    // row keeps 119 bytes and drops the two-byte character after them whole, not halved.
    const Case cases[] = {
        {F::RoomNotFound, "no room with that name", "room missing"},
        {F::RoomFull, "the room is full", "full"},
        {F::RoomClosed, "", "closed"},
        {F::RoomNameTaken, "x", "name taken"},
        {F::TooManyRooms, "x", "server full"},
        {F::NoMatchFound, "x", "no room found"},
        // Any other code: the server's own words, on one line and short.
        {F::InvalidOptions, "maxPlayers is above the server's limit of 16",
         "maxPlayers is above the server's limit of 16"},
        {F::NotAllowed, "  two\nlines\x1b[31m ", "two lines [31m"},
        {F::PropertiesTooLarge, "", "refused (code 17)"},
        {-5, "\n\t", "refused (code -5)"},
        {F::InvalidRequest, std::string(119, 'a') + "\xc3\xa9" + "tail", std::string(119, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameKit::OnlineFailureReason(c.code, c.message), c.reason) << c.code;
    }
}

}  // namespace
