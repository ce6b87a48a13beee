/*
 * Drives a match manager through its states and checks what comes out of them: refusals, room
 * options, visible objects, car placement, ranks and points, and whether a joiner is let in. The
 * first group calls a manager directly, outside any room. The later groups load the classic scene,
 * offline or against a room server with raw clients standing in for other players, and step until
 * a wanted state or condition holds. The list of states entered so far is the main evidence there,
 * so its order matters. Parameterised tests take inputs and expected results from a case struct,
 * whose name field also becomes the suffix of the test's name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ClassicMatchFixture.h"
#include "engine/Event.h"
#include "framework/Game.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "gameplay/volteka/GameplayManagerStateActivator.h"
#include "network/NetworkCodes.h"
#include "network/NetworkManager.h"

namespace {

using ClassicTesting::ClassicMatchTest;
using GameKit::NetworkManager;
using State = GameplayManagerVolteka::State;

// Put in front of the expected text when the log is searched, so the case tables hold just the
// part that follows it.
constexpr const char* kSource = "GameplayManagerVolteka: ";

// ---- a manager on its own, outside any room

class BareManagerTest : public Testing::WorldTest {
protected:
    // The base fixture is constructed before this initialiser runs, so the world is there to
    // create the object in. The test keeps a reference and does not own the manager.
    GameplayManagerVolteka& manager =
        world.CreateObject("GameplayManager").AddComponent<GameplayManagerVolteka>();
};

// The two sizes handed to the manager's setters and the two the new room must carry. The expected
// map size is an int32 because the room property is read back as exactly that type.
struct RoomOptionsCase {
    const char* name;
    int mapSize;
    int numPlayers;
    std::int32_t expectedMapSize;
    int expectedMaxPlayers;
};

// GoogleTest finds this through the argument's namespace and prints the case by name in failure
// messages, instead of dumping its bytes. It must therefore stay in the same namespace as the
// struct.
void PrintTo(const RoomOptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class RoomOptionsTest : public BareManagerTest,
                        public ::testing::WithParamInterface<RoomOptionsCase> {};

TEST_P(RoomOptionsTest, ANewRoomCarriesTheClampedSizesAndStartsOpen) {
    const RoomOptionsCase& c = GetParam();
    manager.SetMapSize(c.mapSize);
    manager.SetNumPlayers(c.numPlayers);
    Net::RoomCreationOptions options;
    // Both flags start false, so the two checks at the end pass only if the override itself sets
    // them.
    options.isVisible = false;
    options.isOpen = false;
    std::optional<Net::LobbyDescriptor> lobby;
    manager.OnCreateRoomOverride(options, lobby);

    EXPECT_EQ(options.maxPlayers, c.expectedMaxPlayers);
    std::int32_t mapSize = 0;
    // Fatal on failure, because without the property the comparison below would be made against
    // the initial 0.
    ASSERT_TRUE(options.roomProperties.TryGet(Net::PropertyKey("MpSz"), mapSize));
    EXPECT_EQ(mapSize, c.expectedMapSize);
    // Others pressing quick play at the same moment find it at once.
    EXPECT_TRUE(options.isVisible);
    EXPECT_TRUE(options.isOpen);
}

// Map sizes are held to 10 to 100 and player counts to 4 to 16. So 5 and 30 become 10 and 16, 101
// and 3 become 100 and 4, while 50 with 4 and 100 with 16 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Sizes, RoomOptionsTest,
                         ::testing::Values(RoomOptionsCase{"BelowBoth", 5, 30, 10, 16},
                                           RoomOptionsCase{"Defaults", 50, 4, 50, 4},
                                           RoomOptionsCase{"AboveMapBelowPlayers", 101, 3, 100, 4},
                                           RoomOptionsCase{"AtTheLimits", 100, 16, 100, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The starting state can be Error or Rebooting and nothing else, because the test body knows how
// to reach just those two. A case with another one stops at the test's first assertion.
struct RefusalCase {
    const char* name;
    State from;
    State to;
    const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusalTest : public BareManagerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ALeftStateIsKeptAndTheRefusalLogged) {
    const RefusalCase& c = GetParam();
    manager.ChangeState(State::Error);
    // Rebooting is reached by way of Error, the one step that Error permits.
    if (c.from == State::Rebooting) {
        manager.ChangeState(State::Rebooting);
    }
    ASSERT_EQ(manager.state(), c.from);
    int changes = 0;
    // Added after the setup changes, so the counter sees nothing but the change under test. A
    // refusal must leave it at 0: listeners are not told of a change that did not happen.
    manager.onStateChange.Add([&](State, State) { ++changes; });

    manager.ChangeState(c.to);

    EXPECT_EQ(manager.state(), c.from);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log().Contains(Engine::LogType::Error, std::string(kSource) + c.error));
}

// Error refuses everything tried here and names Rebooting as its one way out; Rebooting refuses
// even Error. The two states word their refusals differently, so each case spells out its full
// message.
INSTANTIATE_TEST_SUITE_P(
    States, RefusalTest,
    ::testing::Values(
        RefusalCase{"ErrorToPlaying", State::Error, State::Playing,
                    "ChangeState: State.Error, only State.Rebooting allowed, newState failed: "
                    "Playing"},
        RefusalCase{"ErrorToLoading", State::Error, State::Loading,
                    "ChangeState: State.Error, only State.Rebooting allowed, newState failed: "
                    "Loading"},
        RefusalCase{"RebootingToError", State::Rebooting, State::Error,
                    "ChangeState: State.Rebooting, newState failed: Error"},
        RefusalCase{"RebootingToLoading", State::Rebooting, State::Loading,
                    "ChangeState: State.Rebooting, newState failed: Loading"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BareManagerTest, ASafeChangeFromAnotherStateIsRefused) {
    // The second argument is the state the caller believes the manager is in. The manager is still
    // in None, not Loading, so the change is refused and the message names the actual state.
    manager.ChangeStateSafe(State::Playing, State::Loading);
    EXPECT_EQ(manager.state(), State::None);
    EXPECT_TRUE(log().Contains(
        Engine::LogType::Error,
        std::string(kSource) + "ChangeStateSafe: invalid state: None, newState: Playing"));
}

// The path and the expected visibility run in parallel and must have the same length, since one
// index reads both.
struct ActivatorCase {
    const char* name;
    State activeState;
    bool isPracticing;
    std::vector<State> path;
    // Whether the objects show after each step of the path.
    std::vector<bool> shown;
};

void PrintTo(const ActivatorCase& c, std::ostream* out) {
    *out << c.name;
}

class ActivatorTest : public BareManagerTest,
                      public ::testing::WithParamInterface<ActivatorCase> {};

TEST_P(ActivatorTest, ObjectsShowInTheirStateOnly) {
    const ActivatorCase& c = GetParam();
    Engine::SceneObject& first = world.CreateObject("First");
    Engine::SceneObject& second = world.CreateObject("Second");
    auto& activator = world.CreateObject("Activator").AddComponent<GameplayManagerStateActivator>();
    activator.SetActiveState(c.activeState);
    activator.SetIsPracticing(c.isPracticing);
    activator.AddObject(&first);
    activator.AddObject(&second);
    // The objects are added before this frame, so the activator already has them when it first
    // applies the manager's state.
    Frames(1);
    // Registered: hidden while the manager is in None.
    EXPECT_FALSE(first.activeSelf());

    for (std::size_t i = 0; i < c.path.size(); ++i) {
        // No frame is stepped between the change and the checks, so the activator has to react
        // within the call. The assertion on the state comes first, so that a refused change is not
        // mistaken for a fault in visibility.
        manager.ChangeState(c.path[i]);
        ASSERT_EQ(manager.state(), c.path[i]);
        EXPECT_EQ(first.activeSelf(), c.shown[i]) << ToString(c.path[i]);
        EXPECT_EQ(second.activeSelf(), c.shown[i]) << ToString(c.path[i]);
    }
}

// In the first case Loading hides the objects, Playing shows them and LevelCompleted hides them
// again. Error can stand only at the end of a path, because the manager accepts nothing but
// Rebooting after it.
INSTANTIATE_TEST_SUITE_P(
    States, ActivatorTest,
    ::testing::Values(ActivatorCase{"Playing",
                                    State::Playing,
                                    false,
                                    {State::Loading, State::Playing, State::LevelCompleted},
                                    {false, true, false}},
                      ActivatorCase{"Countdown",
                                    State::PendingStartMatch,
                                    false,
                                    {State::Loading, State::PendingStartMatch, State::Error},
                                    {false, true, false}},
                      // The flow never practises, so a practice-only object never shows.
                      ActivatorCase{"PracticeOnly",
                                    State::PendingStartMatch,
                                    true,
                                    {State::Loading, State::PendingStartMatch},
                                    {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BareManagerTest, AnActivatorEnabledAgainCatchesUpWithTheState) {
    Engine::SceneObject& shown = world.CreateObject("Shown");
    auto& activator = world.CreateObject("Activator").AddComponent<GameplayManagerStateActivator>();
    activator.SetActiveState(State::Loading);
    activator.AddObject(&shown);
    Frames(1);
    // While disabled, the activator must ignore the change to Loading, although that is its active
    // state. Enabling it has to read the manager's current state at once, as no new change arrives
    // and no frame is stepped.
    activator.SetEnabled(false);
    manager.ChangeState(State::Loading);
    EXPECT_FALSE(shown.activeSelf());
    activator.SetEnabled(true);
    EXPECT_TRUE(shown.activeSelf());
}

// ---- offline

TEST_F(ClassicMatchTest, OfflineCarsStandOnTheCircleByPlayerNumberFacingTheCentre) {
    OfflineWaitingForInput();
    ASSERT_NE(Local(), nullptr);
    // Collected and sorted before comparing, so the test does not depend on the order in which the
    // cars are listed.
    std::vector<float> aiYaws;
    std::optional<float> radius;
    for (PlayerControllerVolteka* car : Cars()) {
        ASSERT_TRUE(car->spawnPose().has_value());
        const Engine::Vector3 position = car->spawnPose()->position;
        EXPECT_NEAR(position.y, 1.125f, 1e-4f);
        const float distance = std::sqrt(position.x * position.x + position.z * position.z);
        // Also keeps the divisions by the distance below well away from zero.
        EXPECT_GT(distance, 1.f);
        // The first car sets the radius and the others are compared with it, so the test needs no
        // fixed circle size.
        if (!radius) {
            radius = distance;
        }
        EXPECT_NEAR(distance, *radius, 1e-3f);
        // Looking at the centre, level.
        const Engine::Vector3 facing = car->spawnPose()->rotation * Engine::Vector3::forward();
        // The direction to the centre is the negated position divided by its length. A car at x 0
        // and z 8, for example, would have to face x 0 and z -1.
        EXPECT_NEAR(facing.x, -position.x / distance, 1e-3f);
        EXPECT_NEAR(facing.y, 0.f, 1e-3f);
        EXPECT_NEAR(facing.z, -position.z / distance, 1e-3f);
        if (car == Local()) {
            EXPECT_NEAR(YawOf(position), 0.f, 0.05f);
        } else {
            EXPECT_TRUE(car->isAI().value_or(false));
            aiYaws.push_back(YawOf(position));
        }
    }
    // Four cars share 360 degrees, which puts them 90 apart. The local car has 0, leaving 90, 180
    // and 270 for the AI cars.
    ASSERT_EQ(aiYaws.size(), 3u);
    std::sort(aiYaws.begin(), aiYaws.end());
    EXPECT_NEAR(aiYaws[0], 90.f, 0.05f);
    EXPECT_NEAR(aiYaws[1], 180.f, 0.05f);
    EXPECT_NEAR(aiYaws[2], 270.f, 0.05f);
    EXPECT_EQ(Manager()->spawnedAICount(), 3);
}

TEST_F(ClassicMatchTest, OfflineTheMatchWaitsForTheFirstSteeringInput) {
    OfflineWaitingForInput();
    // Gives a match that wrongly starts by itself time to do so before the state is checked.
    Settle(0.3);
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);
    EXPECT_FALSE(Manager()->isStarted());

    // While the cover's menu holds the keys, steering moves its focus and starts nothing.
    Engine::Input::SetAxisOverride("Vertical", -1.f);
    Settle(0.3);
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);
    Engine::SceneObject* cover = world.Find("Cover");
    ASSERT_NE(cover, nullptr);
    // The steering override is still held from above, so hiding the cover is all that is needed
    // for it to count as the first input.
    cover->SetActive(false);
    ASSERT_TRUE(StepUntilState(State::Playing));
    Engine::Input::SetAxisOverride("Vertical", std::nullopt);
    EXPECT_TRUE(Manager()->isStarted());
    // Compares the whole list, so an extra, repeated or reordered state fails even though the
    // match did reach Playing.
    EXPECT_EQ(states, (std::vector<State>{State::Loading, State::PendingLocalPlayerReady,
                                          State::PendingLocalPlayerInput, State::Playing}));
}

struct OutCase {
    const char* name;
    // AI cars that fall before the local car does.
    int aiOutFirst;
    // False when the match is to end without the local car falling, which takes all three AI cars
    // out first.
    bool localFalls;
    int rank;
    int points;
    bool wins;
};

void PrintTo(const OutCase& c, std::ostream* out) {
    *out << c.name;
}

class MatchEndTest : public ClassicMatchTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(MatchEndTest, TheLocalPlayersRankGivesItsPoints) {
    const OutCase& c = GetParam();
    OfflinePlaying();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    int wins = 0;
    // Connected before any car is killed, because the last kill can end the match, and with it
    // announce the win, inside the call.
    local->onWin.Add([&] { ++wins; });
    std::vector<PlayerControllerVolteka*> ais = AiCars();
    ASSERT_EQ(ais.size(), 3u);

    for (int i = 0; i < c.aiOutFirst; ++i) {
        ais[static_cast<std::size_t>(i)]->Kill();
        ASSERT_TRUE(ais[static_cast<std::size_t>(i)]->isDead());
    }
    if (c.localFalls) {
        // At least one AI car and the local car are still driving here, so the earlier kills must
        // not have ended the match.
        EXPECT_EQ(CurrentState(), State::Playing);
        local->Kill();
        ASSERT_TRUE(local->isDead());
    }

    // Checked without stepping a frame: the kill that decides the match must also complete it and
    // store the score.
    EXPECT_EQ(CurrentState(), State::LevelCompleted);
    const GameScoreManager* scores = GameScoreManager::Instance();
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->levelCompletedRank(), c.rank);
    EXPECT_EQ(scores->levelCompletedScore(), c.points);
    // No earlier score exists, so the previous best is 0 and this match's points become the best.
    EXPECT_EQ(scores->previousBestScore(), 0);
    EXPECT_EQ(scores->bestScore(), c.points);
    EXPECT_EQ(wins, c.wins ? 1 : 0);
    ASSERT_NE(GameFramework::Game::Instance(), nullptr);
    EXPECT_TRUE(GameFramework::Game::Instance()->IsLevelCompleted());
    // Later deaths change nothing.
    for (PlayerControllerVolteka* car : AiCars()) {
        car->Kill(true);
    }
    // The rank is fixed at completion. After OutWithThreeLeft the remaining three cars are now
    // dead too, yet the rank must stay 3 and not be counted again as 0.
    EXPECT_EQ(scores->levelCompletedRank(), c.rank);
}

// The rank is the number of cars still driving when the local car is out. With one AI car gone
// first, two of the four remain after the local car falls, giving rank 2 and 3 points. The last
// car standing has rank 0 and 10 points.
INSTANTIATE_TEST_SUITE_P(Ranks, MatchEndTest,
                         ::testing::Values(OutCase{"OutWithThreeLeft", 0, true, 3, 1, false},
                                           OutCase{"OutWithTwoLeft", 1, true, 2, 3, false},
                                           OutCase{"OutWithOneLeft", 2, true, 1, 6, false},
                                           OutCase{"LastCarStanding", 3, false, 0, 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- online

struct CountdownCase {
    const char* name;
    // Raw clients in the room when the countdown ends.
    int others;
    // The first state entered after the countdown, not necessarily the one the manager settles in.
    State after;
};

void PrintTo(const CountdownCase& c, std::ostream* out) {
    *out << c.name;
}

class CountdownTest : public ClassicMatchTest,
                      public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(CountdownTest, TheCountdownEndsInPlayOnlyWithCompany) {
    const CountdownCase& c = GetParam();
    StartServer();
    Content::ClassicMatchSceneOptions options = Online();
    // Both sizes lie outside their limits on purpose: the room that is really created must show 10
    // and 16, which proves that the clamping also takes effect on the way through the server.
    options.mapSize = 5;
    options.numPlayers = 30;
    Load(options);
    SetStartMatchDuration(1);
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilState(State::PendingStartMatch));

    const Net::Room* room = client().currentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(room->isOffline());
    EXPECT_EQ(room->maxPlayers(), 16);
    std::int32_t mapSize = 0;
    EXPECT_TRUE(room->customProperties().TryGet(Net::PropertyKey("MpSz"), mapSize));
    EXPECT_EQ(mapSize, 10);
    // The master publishes the countdown and its own state.
    EXPECT_TRUE(StepUntilFollowed([&] {
        return room->customProperties().Contains(Net::PropertyKey("TRSt")) &&
               Manager()->GetMasterState() == State::PendingStartMatch;
    }));
    // These clients join the room but create no car, so the manager has to count players rather
    // than cars.
    for (int i = 0; i < c.others; ++i) {
        Net::Client& other = Raw("other" + std::to_string(i));
        ASSERT_TRUE(other.JoinRoom(room->name()));
        ASSERT_TRUE(PumpUntil([&] { return other.currentRoom() != nullptr; }));
    }

    int reboots = 0;
    // The event is static and the handler captures a local variable, so the connection must end
    // with this scope.
    Engine::ScopedConnection<const NetworkManager::RebootContext&> watch{
        NetworkManager::onReboot, [&](const NetworkManager::RebootContext&) { ++reboots; }};
    // Taken while the countdown is still running, so the entry at this index is the state that
    // follows it.
    const std::size_t before = states.size();
    ASSERT_TRUE(StepUntilFollowed([&] { return states.size() > before; }));
    EXPECT_EQ(states[before], c.after);

    if (c.after == State::Error) {
        ASSERT_TRUE(StepUntilFollowed([&] { return reboots > 0; }));
        // Guards the index below: the reboot event alone does not prove that a second state was
        // recorded.
        ASSERT_GT(states.size(), before + 1);
        EXPECT_EQ(states[before + 1], State::Rebooting);
        EXPECT_TRUE(
            log().Contains(Engine::LogType::Info, std::string(kSource) + "Error: Rebooting"));
    } else {
        // Leaves time for a late reboot or change of state to show itself.
        Settle(0.3);
        EXPECT_EQ(reboots, 0);
        // The room has 16 places, less one for the local player and one for each raw client. With
        // one other player that leaves 14 AI cars.
        EXPECT_EQ(CurrentState(), State::Playing);
        // The other players take their places, though their cars have not reached us.
        EXPECT_EQ(Manager()->spawnedAICount(), 16 - 1 - c.others);
    }
}

// Alone, the match cannot start and the manager goes through Error to Rebooting; a single other
// player is enough for Playing.
INSTANTIATE_TEST_SUITE_P(Company, CountdownTest,
                         ::testing::Values(CountdownCase{"Alone", 0, State::Error},
                                           CountdownCase{"WithAnotherPlayer", 1, State::Playing}),
                         [](const auto& info) { return std::string(info.param.name); });

struct JoinCase {
    const char* name;
    // The "Stat" the master published; none when it published nothing.
    std::optional<State> masterState;
    // Whether the joiner must be turned away with a warning, ending in Rebooting.
    bool refused;
};

void PrintTo(const JoinCase& c, std::ostream* out) {
    *out << c.name;
}

class JoinTest : public ClassicMatchTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinTest, AJoinerGetsInOnlyWhileTheMasterCountsDown) {
    const JoinCase& c = GetParam();
    StartServer();
    // The host is a raw client with no manager of its own, so the state it publishes stays as the
    // case sets it.
    Net::Client& host = Raw("host");
    Net::RoomCreationOptions options;
    options.maxPlayers = 4;
    options.roomProperties.Set(Net::PropertyKey("MpSz"), std::int32_t{10});
    // Without a state the property is left out altogether, which is a different case from
    // publishing some default value.
    if (c.masterState) {
        options.roomProperties.Set(Net::PropertyKey("Stat"),
                                   static_cast<std::uint8_t>(*c.masterState));
    }
    ASSERT_TRUE(host.CreateRoom("ClassicJoin", options, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    // What the host's own numbering would write, so that ours can follow.
    ASSERT_TRUE(host.SetLocalPlayerProperties(
        Net::PropertyTable{{"PlNb", Net::PropertyValue(std::uint8_t{0})}}));
    Load(Online());
    // Loading the scene may already have brought a manager. The wait below asks for a later one,
    // so that the states examined belong to the joined room.
    const int initialManagers = managersSeen;

    NetworkManager::PlayOnlineJoin("ClassicJoin");
    ASSERT_TRUE(StepUntilFollowed([&] {
        return managersSeen > initialManagers && !states.empty() && client().currentRoom() &&
               client().currentRoom()->name() == "ClassicJoin";
    }));

    const bool warned = log().Contains(
        Engine::LogType::Warning, std::string(kSource) + "OnJoinedRoom: match already started");
    EXPECT_EQ(warned, c.refused);
    EXPECT_FALSE(client().isMasterClient());
    if (c.refused) {
        // A refused joiner must start in Error, without passing through Loading first.
        EXPECT_EQ(states.front(), State::Error);
        ASSERT_TRUE(StepUntilFollowed([&] { return Entered(State::Rebooting); }));
    } else {
        EXPECT_EQ(states.front(), State::Loading);
        // It goes on towards its own car instead.
        ASSERT_TRUE(StepUntilFollowed([&] { return Entered(State::PendingLocalPlayerReady); }));
        // Checked after the later state is reached, so it covers the whole way there and not just
        // the first step.
        EXPECT_FALSE(Entered(State::Error));
    }
}

// Playing and LevelCompleted both count as already started. A master that has published nothing is
// treated like one that is counting down, so the joiner is let in.
INSTANTIATE_TEST_SUITE_P(MasterStates, JoinTest,
                         ::testing::Values(JoinCase{"MasterPlaying", State::Playing, true},
                                           JoinCase{"MasterCompleted", State::LevelCompleted, true},
                                           JoinCase{"MasterCountingDown", State::PendingStartMatch,
                                                    false},
                                           JoinCase{"MasterSilent", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
