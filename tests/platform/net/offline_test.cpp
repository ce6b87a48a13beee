/*
 * Runs a client with no server at all: connecting, entering rooms, properties, events and objects
 * complete inside the call that asks for them, callbacks included. The tests therefore compare
 * recorded callbacks right after the calls, without pumping. Frames are run just where scene
 * objects are destroyed or game time has to pass. Further cases cover requests and target changes
 * made from inside a callback, and the client owned by a world.
 */
#include <gtest/gtest.h>

#include "LoopbackHarness.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "net/NetworkSystem.h"
#include "testing/WorldFixture.h"

namespace {

using Testing::Recorder;

// rec is declared ahead of client and is therefore destroyed after it. The Car template has an
// empty setup, enough for Instantiate to find the name.
class OfflineTest : public Testing::WorldTest {
protected:
    OfflineTest() {
        client.AddCallbackTarget(&rec);
        world.templates().Register("Car", [](Engine::SceneObject&) {});
    }
    ~OfflineTest() override { client.RemoveCallbackTarget(&rec); }
    // Clears the recorder last, so a test sees only the callbacks it causes itself. The empty name
    // is accepted and the room is given one of its own.
    void OpenRoom(Net::RoomCreationOptions options = {}) {
        ASSERT_TRUE(client.ConnectOffline());
        ASSERT_TRUE(client.CreateRoom("", options, std::nullopt));
        rec.lines.clear();
    }
    Recorder rec;
    Net::Client client;
};

TEST_F(OfflineTest, ConnectAndCreateSucceedInsideTheCalls) {
    ASSERT_TRUE(client.ConnectOffline());
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"OnConnected", "OnConnectedToMaster"}));
    EXPECT_TRUE(client.isConnectedAndReady());
    EXPECT_TRUE(client.offlineMode());
    ASSERT_TRUE(client.CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"OnConnected", "OnConnectedToMaster",
                                                   "OnCreatedRoom", "OnJoinedRoom"}));
    ASSERT_TRUE(client.inRoom());
    EXPECT_TRUE(client.isMasterClient());
    EXPECT_TRUE(client.currentRoom()->isOffline());
    EXPECT_FALSE(client.currentRoom()->name().empty());
    EXPECT_EQ(client.localPlayer()->actorNumber(), 1);
    EXPECT_EQ(client.currentRoom()->playerCount(), 1);
    EXPECT_EQ(client.playersOnServer(), 1);
    // No socket: nothing was ever sent.
    EXPECT_EQ(client.statistics().messagesSent, 0u);
    EXPECT_FALSE(client.Connect(client.settings(), true));  // already connected
}

// Requests made from inside a callback complete before the outer call returns, in order.
class ChainingTarget : public Net::ConnectionCallbacks, public Net::MatchmakingCallbacks {
public:
    explicit ChainingTarget(Net::Client& c) : client(c) {}
    // The request is accepted while this callback is still running, but its own callbacks wait
    // until it has returned. That gives master, create returned, joined; a nested dispatch would
    // put joined before create returned.
    void OnConnectedToMaster() override {
        order.push_back("master");
        client.CreateRoom("chained", {}, std::nullopt);
        order.push_back("create returned");
    }
    void OnJoinedRoom() override { order.push_back("joined"); }
    Net::Client& client;
    std::vector<std::string> order;
};

TEST_F(OfflineTest, RequestsFromCallbacksFinishWithinTheSameCall) {
    ChainingTarget chain(client);
    client.AddCallbackTarget(&chain);
    ASSERT_TRUE(client.ConnectOffline());
    EXPECT_EQ(chain.order, (std::vector<std::string>{"master", "create returned", "joined"}));
    ASSERT_TRUE(client.inRoom());
    EXPECT_EQ(client.currentRoom()->name(), "chained");
    client.RemoveCallbackTarget(&chain);
}

TEST_F(OfflineTest, PropertiesApplyAtOnceWithTheirCallbacks) {
    Net::RoomCreationOptions options;
    // With this option a null value removes its key, at creation (Gone) as well as later (MpSz).
    options.deleteNullProperties = true;
    options.roomProperties.Set("MpSz", 20);
    options.roomProperties.Set("Gone", nullptr);
    OpenRoom(options);
    EXPECT_FALSE(client.currentRoom()->customProperties().Contains("Gone"));

    ASSERT_TRUE(client.SetRoomProperties({{"TRSt", 5}, {"MpSz", nullptr}}));
    EXPECT_TRUE(client.currentRoom()->customProperties().Contains("TRSt"));
    EXPECT_FALSE(client.currentRoom()->customProperties().Contains("MpSz"));
    // The callback carries the requested changes, not the resulting table: MpSz is reported as
    // none although the room no longer holds it. The keys come out sorted here, not in the order
    // given.
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"OnRoomPropertiesUpdated {MpSz=none, TRSt=5}"}));

    ASSERT_TRUE(client.SetLocalPlayerProperties({{"PlNb", std::uint8_t{0}}}));
    EXPECT_TRUE(rec.Saw("OnPlayerPropertiesUpdated #1 {PlNb=(byte)0}"));
    // Clearing is reported as a change that sets the existing key to none.
    ASSERT_TRUE(client.ClearLocalPlayerProperties());
    EXPECT_TRUE(client.localPlayer()->customProperties().empty());
    EXPECT_TRUE(rec.Saw("OnPlayerPropertiesUpdated #1 {PlNb=none}"));
}

TEST_F(OfflineTest, EventsReachTheOnlyPlayerUnlessSentToOthers) {
    OpenRoom();
    client.SetUsePooledEventBuffers(true);
    const std::uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(
        client.RaiseEvent(1, std::span<const std::uint8_t>(bytes), {Net::Receivers::All, true}));
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].sender, 1);
    EXPECT_TRUE(rec.events[0].wasSlice);
    EXPECT_EQ(rec.events[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    // The lone player is also the master client, so this reaches it. Others leaves no receiver,
    // and that call still returns true: having nobody to send to is not a failure.
    ASSERT_TRUE(client.RaiseEvent(2, Net::PropertyTable{{std::uint8_t{0}, 1}},
                                  {Net::Receivers::MasterClient, true}));
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_TRUE(rec.events[1].hadTable);
    ASSERT_TRUE(client.RaiseEvent(97, Net::EventOptions{Net::Receivers::Others, true}));
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(OfflineTest, ObjectsLiveInTheRoomAndGoWithIt) {
    OpenRoom();
    Engine::SceneObject* car = client.Instantiate("Car", {1, 2, 3}, {});
    Engine::SceneObject* ai = client.InstantiateRoomObject("Car", {}, {});
    ASSERT_NE(car, nullptr);
    ASSERT_NE(ai, nullptr);
    auto* view = car->GetComponent<Net::NetworkObject>();
    // The player's first object gets 1001 and the room's first object gets 1: the two are numbered
    // in separate ranges.
    EXPECT_EQ(view->viewId(), 1001);
    EXPECT_TRUE(view->isMine());
    EXPECT_EQ(view->owner(), client.localPlayer());
    EXPECT_EQ(ai->GetComponent<Net::NetworkObject>()->viewId(), 1);
    EXPECT_EQ(client.Instantiate("NoSuchTemplate", {}, {}), nullptr);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error, "NoSuchTemplate"));

    // References watch the objects because raw pointers must not be used once the objects are
    // gone. car is destroyed explicitly, ai by leaving the room, and a frame is run before either
    // is checked, since destruction need not finish inside the call.
    Engine::Ref<Engine::SceneObject> carRef(car);
    Engine::Ref<Engine::SceneObject> aiRef(ai);
    ASSERT_TRUE(client.Destroy(*car));
    EXPECT_EQ(client.FindObject(1001), nullptr);
    ASSERT_TRUE(client.LeaveRoom());
    EXPECT_TRUE(rec.Saw("OnLeftRoom"));
    EXPECT_TRUE(client.objects().empty());
    Frames(1);
    EXPECT_FALSE(carRef.IsLive());
    EXPECT_FALSE(aiRef.IsLive());
    EXPECT_EQ(client.Instantiate("Car", {}, {}), nullptr);  // no room
}

TEST_F(OfflineTest, JoiningOfflineMakesTheRoomAsked) {
    ASSERT_TRUE(client.ConnectOffline());
    const Net::PropertyTable expected{{"GMod", std::uint8_t{2}}};
    // Offline there is no list to search, so a room is made from the filter: the expected
    // properties and the limit of 4 become its own.
    ASSERT_TRUE(client.JoinRandomRoom(&expected, 4, Net::MatchmakingMode::FillRoom, std::nullopt));
    ASSERT_TRUE(client.inRoom());
    EXPECT_EQ(client.currentRoom()->maxPlayers(), 4);
    EXPECT_TRUE(client.currentRoom()->customProperties().Contains("GMod"));
    ASSERT_TRUE(client.LeaveRoom());
    ASSERT_TRUE(client.JoinRoom("named"));
    EXPECT_EQ(client.currentRoom()->name(), "named");
    ASSERT_TRUE(client.LeaveRoom());

    // Quick play offline creates the room it would have created online, at once.
    rec.lines.clear();
    // These values differ from the filter (6 against 4, MpSz against GMod), so the checks below
    // show that the room comes from the options.
    Net::RoomCreationOptions options;
    options.maxPlayers = 6;
    options.roomProperties.Set("MpSz", 20);
    const Net::LobbyDescriptor lobby{"LobbyLinux", Net::LobbyType::SqlLobby};
    ASSERT_TRUE(client.JoinRandomOrCreateRoom(&expected, 4, Net::MatchmakingMode::FillRoom,
                                              std::nullopt, "", options, lobby));
    ASSERT_TRUE(client.inRoom());
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"OnCreatedRoom", "OnJoinedRoom"}));
    EXPECT_EQ(client.currentRoom()->maxPlayers(), 6);
    EXPECT_TRUE(client.currentRoom()->customProperties().Contains("MpSz"));
    EXPECT_EQ(client.currentRoom()->lobby(), lobby);
    // Refused because the client is already in a room.
    EXPECT_FALSE(client.JoinRandomOrCreateRoom(nullptr, 0, Net::MatchmakingMode::FillRoom,
                                               std::nullopt, "", options, lobby));
}

TEST_F(OfflineTest, DisconnectLeavesTheRoomFirst) {
    OpenRoom();
    client.Disconnect();
    EXPECT_EQ(rec.lines,
              (std::vector<std::string>{"OnLeftRoom", "OnDisconnected ClientDisconnect"}));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.offlineMode());
    EXPECT_EQ(client.state(), Net::ClientState::Disconnected);
    // The local player object outlives the connection, and -1 stands for having no number in a
    // room.
    EXPECT_EQ(client.localPlayer()->actorNumber(), -1);
}

// Removes one target and adds another while a callback runs.
class Rearranger : public Net::MatchmakingCallbacks {
public:
    Rearranger(Net::Client& c, Recorder& remove, Recorder& add)
        : client(c), victim(remove), newcomer(add) {}
    void OnCreatedRoom() override {
        client.RemoveCallbackTarget(&victim);
        client.AddCallbackTarget(&newcomer);
    }
    Net::Client& client;
    Recorder& victim;
    Recorder& newcomer;
};

TEST_F(OfflineTest, TargetsChangedDuringADispatchTakeEffectSafely) {
    Recorder victim;
    Recorder newcomer;
    Rearranger rearranger(client, victim, newcomer);
    // Registered ahead of victim, so with targets called in that order the removal happens while
    // victim is still waiting for the same OnCreatedRoom.
    client.AddCallbackTarget(&rearranger);
    client.AddCallbackTarget(&victim);
    ASSERT_TRUE(client.ConnectOffline());
    ASSERT_TRUE(client.CreateRoom("", {}, std::nullopt));
    // The victim heard nothing after its removal; the newcomer starts with the next callback.
    EXPECT_EQ(victim.lines, (std::vector<std::string>{"OnConnected", "OnConnectedToMaster"}));
    EXPECT_EQ(newcomer.lines, (std::vector<std::string>{"OnJoinedRoom"}));
    client.RemoveCallbackTarget(&rearranger);
    client.RemoveCallbackTarget(&newcomer);
}

// A component that listens and is destroyed without saying goodbye.
class ListeningComponent : public Engine::Component, public Net::MatchmakingCallbacks {
public:
    int joins = 0;
    void OnJoinedRoom() override { ++joins; }
};

TEST_F(OfflineTest, TheWorldSystemForgetsDestroyedTargets) {
    Net::NetworkSystem& system = Net::NetworkSystem::Install(world);
    EXPECT_EQ(&Net::NetworkSystem::Install(world), &system);
    EXPECT_EQ(Net::NetworkSystem::CurrentClient(), &system.client());
    auto& listener = world.CreateObject("listener").AddComponent<ListeningComponent>();
    system.client().AddCallbackTarget(&listener);
    ASSERT_TRUE(system.client().ConnectOffline());
    ASSERT_TRUE(system.client().CreateRoom("", {}, std::nullopt));
    EXPECT_EQ(listener.joins, 1);
    // listener refers into the object destroyed here, so joins is read before this line and not
    // after. The JoinRoom further down raises OnJoinedRoom, the callback this component handled,
    // which is what would reach a stale target.
    Engine::Destroy(&listener.sceneObject());
    Frames(1);
    // Would touch freed memory if the target were still registered.
    ASSERT_TRUE(system.client().LeaveRoom());
    ASSERT_TRUE(system.client().JoinRoom("again"));
    EXPECT_TRUE(system.client().inRoom());
}

// Offline, the world's client keeps the world's game time as the room's clock: an offline match
// played faster than real time stays the same match.
TEST(OfflineClockTest, TheWorldsClientFollowsTheGameClockOffline) {
    Engine::World world;
    Net::Client& client = Net::NetworkSystem::Install(world).client();
    ASSERT_TRUE(client.ConnectOffline());
    ASSERT_TRUE(client.CreateRoom("", {}, std::nullopt));
    // Only the difference counts, as the start value is not assumed to be zero. Fifty steps of
    // 0.02 s make 1 s, so the clock must advance by 1000 ms; the tolerance of 1 absorbs rounding.
    const std::int32_t start = client.ServerTimestamp();
    for (int i = 0; i < 50; ++i) {
        world.Step(0.02f);
    }
    // Fifty steps take far less than a second of real time.
    EXPECT_NEAR(client.ServerTimestamp() - start, 1000, 1);

    // A client of its own, without a world, keeps the wall clock.
    Net::Client alone;
    ASSERT_TRUE(alone.ConnectOffline());
    // No passage of time is forced here, so equal readings are allowed and the check is that the
    // clock does not run backwards.
    const std::int32_t before = alone.ServerTimestamp();
    EXPECT_GE(alone.ServerTimestamp(), before);
}
}  // namespace
