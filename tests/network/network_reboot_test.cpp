/*
 * Drives NetworkManager through whole reboots, online and offline, and checks where it ends up. A
 * typical test starts a manager offline, adds override hooks, calls one of the static Play methods
 * and steps the world until the manager is idle in the expected state. A failed online attempt
 * first reports its end and then starts one offline fallback, so tests often wait for the end
 * signal before they wait for the offline room. The fixture counts reboots and online ends through
 * static signals, while the failure flags and the last failure text are read from the manager. A
 * derived fixture repeats the setup with a loading screen and checks what covers the display
 * during a reboot.
 */
#include <gtest/gtest.h>

#include <any>

#include "ManagerScenes.h"
#include "network/NetworkCodes.h"

namespace {

using GameKit::NetworkManager;
using PlayMode = NetworkManager::PlayMode;
using State = NetworkManager::State;

// Reboots on a stepped world against a room server on loopback.
class RebootTest : public Testing::ManagerSceneTest {
protected:
    void SetUp() override {
        StartServer();
        RegisterScenes();
    }

    // A room made by another client in the lobby the manager's settings name, listing "GMod".
    Net::Client& HostRoom(std::uint8_t gameMode) {
        // Uses non-fatal checks because the function returns a reference, and a fatal assertion
        // can only be used where the function returns void.
        Net::Client& host = Other("host");
        Net::RoomCreationOptions options;
        options.maxPlayers = 4;
        options.roomProperties.Set(GameKit::NetworkCodes::Property::GameMode, gameMode);
        options.lobbyPropertyKeys = {GameKit::NetworkCodes::Property::GameMode};
        EXPECT_TRUE(host.CreateRoom("", options, settings->typedLobby()));
        EXPECT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
        return host;
    }

    // Keeps the latest online end. The count tells "not ended yet" from "ended failed", since
    // success is false in both cases.
    struct Outcome {
        int calls = 0;
        bool success = false;
        PlayMode mode = PlayMode::Offline;
    };
    Outcome end;
    // Counts offline fallbacks as well as requested reboots, so an online attempt that falls back
    // once gives 2.
    int reboots = 0;
    // The signals are static and the handlers capture this, so the connections must not outlive
    // the fixture. Members are destroyed in reverse order, which ends both watches before the
    // counters they write to.
    Engine::ScopedConnection<PlayMode, const NetworkManager::RebootContext&, bool> endWatch{
        NetworkManager::onRebootOnlineEnd,
        [this](PlayMode mode, const NetworkManager::RebootContext&, bool success) {
            ++end.calls;
            end.success = success;
            end.mode = mode;
        }};
    Engine::ScopedConnection<const NetworkManager::RebootContext&> rebootWatch{
        NetworkManager::onReboot, [this](const NetworkManager::RebootContext&) { ++reboots; }};
};

TEST_F(RebootTest, QuickPlayJoinsAMatchingRoom) {
    Net::Client& host = HostRoom(1);
    NetworkManager& manager = StartOffline();
    // Hooks belong to this manager instance, so they are added after StartOffline and before the
    // request that should use them.
    manager.onJoinRandomRoomOverride.Add(
        [](std::optional<Net::LobbyDescriptor>&, Net::PropertyTable& expected) {
            expected.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{1});
        });
    std::vector<State> states;
    manager.onStateChange.Add([&](State s) { states.push_back(s); });

    // The 7 is an arbitrary context; it has to come back unchanged as an int from
    // lastRebootContext.
    NetworkManager::PlayOnlineQuick(std::any(7));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));

    ASSERT_NE(client().currentRoom(), nullptr);
    // The equal name and the count of two prove that the existing room was joined and no second
    // one was made.
    EXPECT_EQ(client().currentRoom()->name(), host.currentRoom()->name());
    EXPECT_EQ(client().currentRoom()->playerCount(), 2);
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(end.success);
    EXPECT_FALSE(NetworkManager::lastRebootPlayOnlineFailed());
    EXPECT_EQ(std::any_cast<int>(manager.lastRebootContext()), 7);
    // The reboot's load ends Busy with NotConnected before the play routine takes over.
    EXPECT_EQ(states, (std::vector<State>{State::Busy, State::NotConnected, State::Busy,
                                          State::OnlineRoom}));
    // The online scene has build index 1; tests that end offline expect 0.
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), 1);
    EXPECT_TRUE(manager.canvasGroupInteractable());
}

TEST_F(RebootTest, QuickPlayCreatesARoomWhenNoneMatches) {
    Net::Client& host = HostRoom(1);
    NetworkManager& manager = StartOffline();
    log().Clear();
    manager.onJoinRandomRoomOverride.Add(
        [](std::optional<Net::LobbyDescriptor>&, Net::PropertyTable& expected) {
            // The host's room carries mode 1, so asking for mode 2 leaves nothing to join and the
            // create part of the request has to act.
            expected.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{2});
        });
    manager.onCreateRoomOverride.Add(
        [](Net::RoomCreationOptions& options, std::optional<Net::LobbyDescriptor>&) {
            // The 6 found in the finished room below shows that the hook's options travelled with
            // the combined request.
            options.maxPlayers = 6;
            options.roomProperties.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{2});
            options.lobbyPropertyKeys = {GameKit::NetworkCodes::Property::GameMode};
        });

    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));

    const Net::Room* room = client().currentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_NE(room->name(), host.currentRoom()->name());
    EXPECT_EQ(room->playerCount(), 1);
    EXPECT_EQ(room->maxPlayers(), 6);
    EXPECT_TRUE(room->isVisible());
    EXPECT_TRUE(client().isMasterClient());
    // Joining and creating are one request, so it is logged once even though the outcome is a new
    // room.
    EXPECT_EQ(LogCount("C_PlayOnlineQuick: JoinRandomOrCreateRoom"), 1);
    EXPECT_EQ(LogCount("OnCreatedRoom"), 1);
    // Finding nothing is no failure any more: the server went on to create the room.
    EXPECT_FALSE(log().ContainsSubstring(Engine::LogType::Warning,
                                         "GameKit::NetworkManager: OnJoinRandomRoomFailed"));
    // The server turned nothing down on the way, so creating the room was not a retry after a
    // refused join.
    EXPECT_EQ(server_->metrics().rejected, 0u);
    EXPECT_TRUE(end.success);
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "");
}

// The reason the old two requests failed: another player's room made between them was missed.
TEST_F(RebootTest, QuickPlayersOfTheSameMomentShareARoom) {
    NetworkManager& manager = StartOffline();
    int joinHooks = 0;
    int createHooks = 0;
    manager.onJoinRandomRoomOverride.Add(
        [&](std::optional<Net::LobbyDescriptor>&, Net::PropertyTable& expected) {
            ++joinHooks;
            expected.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{1});
        });
    manager.onCreateRoomOverride.Add(
        [&](Net::RoomCreationOptions& options, std::optional<Net::LobbyDescriptor>&) {
            ++createHooks;
            options.maxPlayers = 6;
            options.roomProperties.Set(GameKit::NetworkCodes::Property::GameMode, std::uint8_t{1});
            options.lobbyPropertyKeys = {GameKit::NetworkCodes::Property::GameMode};
        });
    int joinRandomSent = 0;
    int createSent = 0;
    // These signals report the requests sent, while the hook counters above report how often the
    // options were prepared. The two differ for creation: its hook runs once, but no separate
    // create request follows.
    Engine::ScopedConnection<> joinWatch(NetworkManager::onJoinRandomRoom,
                                         [&] { ++joinRandomSent; });
    Engine::ScopedConnection<> createWatch(NetworkManager::onCreateRoom, [&] { ++createSent; });
    Net::Client& other = Other("other");

    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntil([&] { return joinRandomSent == 1; }));
    // Both hooks have already run when the single request goes out, because it has to carry the
    // filter and the options for a new room.
    EXPECT_EQ(joinHooks, 1);
    EXPECT_EQ(createHooks, 1);
    // The manager's request is on the wire (as at the end of its frame); the other player asks
    // before the server has answered it.
    client().SendOutgoing();
    // The same mode as in the manager's hooks, so the room made by the first request matches the
    // second player's filter.
    const Net::PropertyTable expected{{GameKit::NetworkCodes::Property::GameMode, std::uint8_t{1}}};
    Net::RoomCreationOptions options;
    options.maxPlayers = 6;
    ASSERT_TRUE(other.JoinRandomOrCreateRoom(&expected, 0, Net::MatchmakingMode::FillRoom,
                                             settings->typedLobby(), "", options,
                                             settings->typedLobby()));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    ASSERT_TRUE(PumpUntil([&] { return other.currentRoom() != nullptr; }));

    EXPECT_EQ(other.currentRoom()->name(), client().currentRoom()->name());
    EXPECT_EQ(other.currentRoom()->maxPlayers(), 6);  // the manager's room, as its hook made it
    // Being master shows that the manager's request was served first and created the room, which
    // the other player then joined.
    EXPECT_TRUE(client().isMasterClient());
    EXPECT_EQ(server_->roomCount(), 1);
    EXPECT_EQ(joinRandomSent, 1);
    EXPECT_EQ(createSent, 0);  // no create request of its own was sent
    EXPECT_TRUE(end.success);
}

TEST_F(RebootTest, QuickPlayThatCannotBeAskedEndsFailed) {
    NetworkManager& manager = StartOffline();
    // A lobby name the client refuses to send.
    manager.onCreateRoomOverride.Add(
        [](Net::RoomCreationOptions&, std::optional<Net::LobbyDescriptor>& lobby) {
            lobby = Net::LobbyDescriptor{std::string(200, 'L'), Net::LobbyType::SqlLobby};
        });
    std::vector<State> states;
    manager.onStateChange.Add([&](State s) { states.push_back(s); });
    NetworkManager::PlayOnlineQuick();
    // Waits for the end signal and not for an idle manager, as the hook has to be cleared between
    // the failed attempt and the fallback's own room creation.
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    EXPECT_FALSE(end.success);
    EXPECT_TRUE(LoggedError("JoinRandomOrCreateRoom: failed"));
    // Failed is passed through on the way to the fallback, so it is searched for in the recorded
    // states and not expected as the final one.
    EXPECT_NE(std::find(states.begin(), states.end(), State::Failed), states.end());
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "request not sent");
    // The hook would spoil the offline fallback's room too.
    manager.onCreateRoomOverride.Clear();
    EXPECT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
}

TEST_F(RebootTest, LosingTheServerWhileWaitingForTheRoomEndsTheAttempt) {
    Net::Client& host = HostRoom(1);
    const std::string room = host.currentRoom()->name();
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineJoin(room);
    // Serve until the join is on its way, then the server goes before answering it.
    ASSERT_TRUE(StepUntil([&] { return LogCount("C_PlayOnlineJoin: JoinRoom") == 1; }));
    server_->Shutdown();
    server_.reset();
    const auto deadline = Deadline(10.0);
    // The server is gone, so this loop steps the world alone, by 0.02 seconds a turn. The short
    // sleep lets real time pass for the connection, and the deadline keeps a missed end signal
    // from hanging the test.
    while (end.calls == 0 && std::chrono::steady_clock::now() < deadline) {
        world.Step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(end.calls, 1);
    EXPECT_FALSE(end.success);
    EXPECT_TRUE(NetworkManager::lastRebootPlayOnlineFailed());
    // Not a refused join: the error screens show a connection failure.
    EXPECT_FALSE(NetworkManager::lastRebootJoinRoomFailed());
    EXPECT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
}

TEST_F(RebootTest, CreatePrivateMakesARoomOthersCanOnlyJoinByName) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    const Net::Room* room = client().currentRoom();
    ASSERT_NE(room, nullptr);
    // The room is hidden from matchmaking, which the random join below confirms from another
    // client's side.
    EXPECT_FALSE(room->isVisible());
    EXPECT_EQ(room->maxPlayers(), 4);
    EXPECT_TRUE(end.success);

    Net::Client& friendClient = Other("friend");
    ASSERT_TRUE(friendClient.JoinRandomRoom(nullptr, 0, Net::MatchmakingMode::FillRoom,
                                            settings->typedLobby()));
    // Waits for the client to leave Joining, because a random join that finds nothing produces no
    // room to wait for.
    ASSERT_TRUE(PumpUntil([&] { return friendClient.state() != Net::ClientState::Joining; }));
    EXPECT_EQ(friendClient.currentRoom(), nullptr);
    // The name is enough to get in: being hidden does not close the room.
    ASSERT_TRUE(friendClient.JoinRoom(room->name()));
    EXPECT_TRUE(StepUntil([&] { return client().currentRoom()->playerCount() == 2; }));
}

TEST_F(RebootTest, JoinByNameLandsInThatRoom) {
    Net::Client& host = HostRoom(1);
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineJoin(host.currentRoom()->name());
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    EXPECT_EQ(client().currentRoom()->name(), host.currentRoom()->name());
    EXPECT_FALSE(NetworkManager::lastRebootJoinRoomFailed());
    // A join by name keeps the name as its reboot context. The cast throws if the stored type is
    // anything but std::string.
    EXPECT_EQ(std::any_cast<std::string>(manager.lastRebootContext()), host.currentRoom()->name());
}

TEST_F(RebootTest, AFailedJoinEndsOfflineWithBothFlags) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineJoin("no-such-room");
    // The attempt is judged before the fallback has finished, so the outcome is checked first and
    // the offline room is awaited afterwards.
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    EXPECT_FALSE(end.success);
    // The signal carries the mode that failed, not the offline mode of the fallback that follows.
    EXPECT_EQ(end.mode, PlayMode::OnlineJoin);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_TRUE(NetworkManager::lastRebootPlayOnlineFailed());
    EXPECT_TRUE(NetworkManager::lastRebootJoinRoomFailed());
    EXPECT_TRUE(client().offlineMode());
    EXPECT_TRUE(LoggedError("C_Reboot: online mode failed: OnlineJoin"));
    EXPECT_EQ(LogCount("C_PlayOnlineJoin: JoinRoom Failed"), 1);
    // The original reboot and one fallback; the fallback keeps the flags for the error screens.
    EXPECT_EQ(reboots, 2);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), 0);
    // The text is the specific reason, while the two flags above give just the kind of failure.
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "room missing");
}

TEST_F(RebootTest, AConnectThatFailsFallsBackOnce) {
    NetworkManager& manager = StartOffline();
    Net::ConnectionSettings dead = ServerSettings();
    // Replaces the client's settings with a port that does not answer; the 300 ms timeout keeps
    // the wait short.
    dead.port = DeadPort();
    dead.connectTimeoutMs = 300;
    client().SetSettings(dead);
    std::vector<State> states;
    manager.onStateChange.Add([&](State s) { states.push_back(s); });

    // The cause is read inside the signal, at the moment the attempt is judged and before the
    // fallback has run. The optional starts empty, so a signal that does not arrive also fails the
    // check.
    std::optional<Net::DisconnectCause> cause;
    Engine::ScopedConnection<PlayMode, const NetworkManager::RebootContext&, bool> watch(
        NetworkManager::onRebootOnlineEnd, [&](PlayMode, const NetworkManager::RebootContext&,
                                               bool) { cause = manager.disconnectCause(); });
    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    EXPECT_FALSE(end.success);
    EXPECT_EQ(cause, Net::DisconnectCause::ConnectFailed);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    // Extra time after reaching the offline room, in which a second fallback or a late end signal
    // would show up in the counts below.
    Settle(0.1);
    EXPECT_TRUE(NetworkManager::lastRebootPlayOnlineFailed());
    EXPECT_FALSE(NetworkManager::lastRebootJoinRoomFailed());
    EXPECT_EQ(reboots, 2);
    EXPECT_EQ(end.calls, 1);
    // One failure and an offline room as the last state: the fallback itself went through without
    // failing.
    EXPECT_EQ(std::count(states.begin(), states.end(), State::Failed), 1);
    EXPECT_EQ(states.back(), State::OfflineRoom);
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "GameKit::NetworkManager: OnDisconnected: ConnectFailed"));
    // Nothing listens there, and nothing says so: the server was not reached.
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "unreachable");
    EXPECT_EQ(log().Count(Engine::LogType::Warning,
                          "GameKit::NetworkManager: SetLastOnlineFailure: unreachable"),
              1);
}

TEST_F(RebootTest, AConnectRefusedOutrightEndsTheAttempt) {
    NetworkManager& manager = StartOffline();
    // The app id makes the client refuse the Connect call itself. This gives "cannot connect", as
    // opposed to "unreachable" for an attempt that started and got no answer.
    manager.onConnectOverride.Add([](Net::ConnectionSettings& s) { s.appId = "\xff"; });
    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }, 5.0));
    EXPECT_FALSE(end.success);
    EXPECT_TRUE(LoggedError("Connect: failed"));
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "cannot connect");
    EXPECT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
}

TEST_F(RebootTest, AServerWithoutRoomToSpareSaysSo) {
    // Replaces the server from SetUp with one that allows no rooms. The client can still connect,
    // so the attempt fails at the room request and not at the connection.
    server_->Shutdown();
    Server::ServerConfig config;
    config.limits.maxRooms = 0;
    StartServer(config);
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    EXPECT_FALSE(end.success);
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "server full");
    EXPECT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
}

// The room was reached, then the server went away: the game hears why before the room's end.
TEST_F(RebootTest, LosingTheServerInTheRoomNamesTheCause) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    // A successful attempt leaves the reason empty, so the text seen later must come from the
    // shutdown.
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "");
    std::vector<std::string> reasonsAtLeave;
    // The reason is copied while onLeftRoom runs, which proves that it is set before the signal.
    // Collecting into a vector also shows that the signal fired once.
    Engine::ScopedConnection<> leftWatch(NetworkManager::onLeftRoom, [&] {
        reasonsAtLeave.push_back(NetworkManager::lastOnlineFailure());
    });
    server_->Shutdown();
    ASSERT_TRUE(StepUntil([&] { return !client().isConnected(); }));
    EXPECT_EQ(reasonsAtLeave, std::vector<std::string>{"server shut down"});
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "server shut down");
    // Losing the room does not start a reboot by itself, unlike a failure during an online
    // attempt.
    EXPECT_EQ(manager.state(), State::OnlineRoom);  // the gameplay managers decide what follows
    EXPECT_EQ(log().Count(Engine::LogType::Warning,
                          "GameKit::NetworkManager: SetLastOnlineFailure: server shut down"),
              1);
}

TEST_F(RebootTest, TheReasonLastsUntilTheNextOnlineAttempt) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineJoin("no-such-room");
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "room missing");
    // Offline reboots and scene loads keep it for whoever reports it.
    NetworkManager::PlayOffline(true);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "room missing");
    // Code outside the manager can set the reason too, and the text replaces the earlier "room
    // missing".
    NetworkManager::SetLastOnlineFailure("nobody joined");
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "GameKit::NetworkManager: SetLastOnlineFailure: nobody joined"));
    NetworkManager::PlayOnlineCreatePrivate();
    // Checked before the world is stepped: the old reason is cleared within the Play call, not
    // when the attempt succeeds.
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "");
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    EXPECT_EQ(NetworkManager::lastOnlineFailure(), "");
}

TEST_F(RebootTest, ARebootWhileBusyIsRefused) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineQuick();
    // The manager is busy as soon as the call returns, so a second request in the same frame is
    // refused as well.
    EXPECT_TRUE(manager.isBusy());
    log().Clear();
    NetworkManager::PlayOffline(true);
    EXPECT_TRUE(LoggedError("C_Reboot: busy"));
    // StartOffline does not count as a reboot, and the refused call did not raise onReboot, which
    // leaves the quick play as the one counted.
    EXPECT_EQ(reboots, 1);
    // The request is lost: the running reboot goes on undisturbed.
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    // The refused call asked for no other players; its argument must not leak into the state of
    // the running reboot.
    EXPECT_FALSE(NetworkManager::lastRebootOfflineNoOtherPlayers());
}

TEST_F(RebootTest, OfflineWithNoOtherPlayersIsRememberedUntilTheNextReboot) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOffline(true);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_TRUE(NetworkManager::lastRebootOfflineNoOtherPlayers());
    EXPECT_EQ(end.calls, 0);  // an offline reboot is not judged
    NetworkManager::PlayOnlineJoin("no-such-room");
    // Three reboots: the offline one, the join and the join's fallback. The busy check is needed
    // as well, because the count rises when the fallback starts, not when it ends.
    ASSERT_TRUE(StepUntil([&] { return reboots == 3 && !manager.isBusy(); }));
    // The fallback is an offline reboot too, but it does not bring back the earlier request for no
    // other players.
    EXPECT_FALSE(NetworkManager::lastRebootOfflineNoOtherPlayers());
}

TEST_F(RebootTest, AnInvalidOnlineSceneFallsBackOffline) {
    // Index 7 names no scene that can be loaded, as the logged error confirms, so the attempt
    // fails over the scene and not over the network.
    settings->SetOnlineSceneBuildIndex(7);
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineQuick();
    ASSERT_TRUE(StepUntil([&] { return end.calls == 1; }));
    EXPECT_TRUE(LoggedError("C_Reboot: invalid scene: 7"));
    EXPECT_FALSE(end.success);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_TRUE(NetworkManager::lastRebootPlayOnlineFailed());
}

TEST_F(RebootTest, AFallbackThatFailsDoesNotStartAnother) {
    // A manager outside the build list has no scene to go back to.
    Engine::SceneObject& object = world.CreateObject("NetworkManager");
    auto& manager = object.AddComponent<NetworkManager>();
    manager.SetNetworkSettings(settings);
    manager.SetLog(true);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    // Fails because the manager's own scene has index -1, and the fallback runs into the same
    // index.
    NetworkManager::Reboot();
    ASSERT_TRUE(StepUntil([&] { return !manager.isBusy(); }));
    Settle(0.1);
    // One requested reboot and one fallback; a third would mean that a failing fallback starts
    // another and could go on without end.
    EXPECT_EQ(reboots, 2);
    EXPECT_EQ(manager.state(), State::Failed);
    EXPECT_TRUE(LoggedError("C_Reboot: offline fallback failed"));
    // The same error twice, once from the reboot and once from its fallback.
    EXPECT_EQ(
        log().Count(Engine::LogType::Error, "GameKit::NetworkManager: C_Reboot: invalid scene: -1"),
        2);
}

TEST_F(RebootTest, LeavingAnOnlineRoomGoesBackToTheFirstScene) {
    NetworkManager& manager = StartOffline();
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OnlineRoom));
    // Leaving on purpose is an offline reboot, so the online failure flag checked below stays
    // false.
    NetworkManager::PlayOffline();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), 0);
    EXPECT_TRUE(client().offlineMode());
    EXPECT_FALSE(NetworkManager::lastRebootPlayOnlineFailed());
    // The server saw this client go.
    EXPECT_TRUE(PumpUntil([&] { return server_->roomCount() == 0; }));
}

// The loading-screen commands of a reboot, asked of the active gameplay manager.
class RebootLoadingScreenTest : public RebootTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, because the scenes are registered in there.
        withLoadingScreen = true;
        RebootTest::SetUp();
    }
    using Command = NetworkManager::LoadingScreenCommand;
    using Screen = GameKit::LoadingScreen;
};

TEST_F(RebootLoadingScreenTest, RestoreFinishesBeforeTheDisconnect) {
    NetworkManager& manager = StartOffline();
    std::vector<PlayMode> asked;
    // A single replaceable callback, not a signal with several listeners, since its return value
    // decides what the screen does.
    manager.onRebootGetLoadingScreenCommand = [&](PlayMode mode) {
        asked.push_back(mode);
        return std::optional(Command::RestoreScreenshot);
    };
    ASSERT_EQ(Screen::state(), Screen::State::Black);
    NetworkManager::PlayOffline();
    // The callback is asked once and within the PlayOffline call, before the world is stepped.
    EXPECT_EQ(asked, std::vector<PlayMode>{PlayMode::Offline});
    // Without an earlier picture the restore captures one at the end of the frame first.
    EXPECT_TRUE(client().isConnected());
    EXPECT_NE(Screen::state(), Screen::State::Screenshot);
    // The screen is checked as soon as the disconnect shows. Finding the picture already up proves
    // that the restore was finished first.
    ASSERT_TRUE(StepUntil([&] { return !client().isConnected(); }));
    EXPECT_EQ(Screen::state(), Screen::State::Screenshot);
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    ASSERT_NE(Screen::Instance(), nullptr);
    EXPECT_NE(Screen::Instance()->screenCaptureTexture()->texture(), nullptr);
}

TEST_F(RebootLoadingScreenTest, EachCommandCoversTheScreenItsWay) {
    NetworkManager& manager = StartOffline();
    struct Case {
        Command command;
        Screen::State during;
    };
    const Case cases[] = {{Command::Hide, Screen::State::Hidden},
                          {Command::ShowBlack, Screen::State::Black},
                          {Command::ShowScreenshot, Screen::State::Screenshot}};
    for (const Case& c : cases) {
        // Captures the case by value, because the callback stays installed after this turn of the
        // loop has ended.
        manager.onRebootGetLoadingScreenCommand = [c](PlayMode) {
            return std::optional(c.command);
        };
        NetworkManager::PlayOffline();
        // The disconnect marks a point in the middle of the reboot, where the command has taken
        // effect and the manager has not yet become idle again.
        ASSERT_TRUE(StepUntil([&] { return !client().isConnected(); }));
        EXPECT_EQ(Screen::state(), c.during) << GameKit::ToString(c.command);
        ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    }
    manager.onRebootGetLoadingScreenCommand = [](PlayMode) {
        // The value 9 lies outside the named commands. It is logged as an error, yet the reboot
        // still reaches the offline room.
        return std::optional(static_cast<Command>(9));
    };
    NetworkManager::PlayOffline();
    EXPECT_TRUE(LoggedError("C_Reboot: unimplemented LoadingScreenCommand: 9"));
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    // No command: the screen stays as it is.
    manager.onRebootGetLoadingScreenCommand = [](PlayMode) { return std::optional<Command>(); };
    // Puts the screen into a known state first, so that finding it black after the reboot shows
    // that an empty answer changed nothing.
    Screen::ShowBlack();
    NetworkManager::PlayOffline();
    ASSERT_TRUE(StepUntilIdleIn(manager, State::OfflineRoom));
    EXPECT_EQ(Screen::state(), Screen::State::Black);
}

}  // namespace
