/*
 * Follows a networked car from both ends of a room: as a copy of another player's car, as our own
 * car, and as an AI car that changes hands. Life and death travel as the player property "PlDd",
 * so the tests either send that flag from a raw client and watch the copy, or act on our car and
 * watch the flag arrive at the raw client. Each test waits until the message has arrived before it
 * checks the effect. Where nothing is supposed to change, it also lets the world settle first.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SpawningFixture.h"
#include "players/Health.h"
#include "players/PlayerBrain.h"
#include "players/PlayerDescriptor.h"

// The network car as other clients of a room see it.
namespace {

using GameKit::NetworkPlayerController;
using SpawningTesting::SpawningTest;

// A car without a descriptor counts as not shown. Only the model root's own switch is read, not
// those of its parents.
bool ModelShown(const NetworkPlayerController& car) {
    const GameKit::PlayerDescriptor* descriptor = car.descriptor();
    return descriptor != nullptr && descriptor->modelRoot()->sceneObject().activeSelf();
}

// One death flag, when it is sent, and what it should do to the copy.
struct DeadFlagCase {
    // Also used as the gtest case name, so it may hold only letters and digits.
    const char* name;
    Net::PropertyValue value;
    // The flag comes in the same message burst as the car, before the copy's first frame.
    bool withTheCar;
    // The expected outcome. The test derives the model and driving checks from it as well.
    bool dies;
};

// gtest finds this by argument-dependent lookup and prints the name in place of the struct's raw
// bytes.
void PrintTo(const DeadFlagCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoteDeathTest : public SpawningTest, public ::testing::WithParamInterface<DeadFlagCase> {};

TEST_P(RemoteDeathTest, ACopyDiesWhenItsPlayerSaysSo) {
    const DeadFlagCase& c = GetParam();
    StartServer();
    StartLevel();
    WorldHosts(4);
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "guest");
    // The raw guest has no numbering component to pick a number, so the test claims one for it.
    Claim(guest, 1);
    Engine::SceneObject* own = guest.Instantiate(Content::kPlayerCarTemplate, {}, {});
    ASSERT_NE(own, nullptr);
    const std::int32_t viewId = own->GetComponent<Net::NetworkObject>()->viewId();
    // A failed ASSERT in here leaves only the lambda, not the test.
    const auto sendFlag = [&] {
        ASSERT_TRUE(guest.SetLocalPlayerProperties(Net::PropertyTable{{"PlDd", c.value}}));
    };
    if (c.withTheCar) {
        sendFlag();
    }
    ASSERT_TRUE(StepUntil([&] { return CopyOf(viewId) != nullptr; }));
    // This reference is kept to the end of the test, which works only because the copy must
    // survive its player's death.
    NetworkPlayerController& copy = *CopyOf(viewId);
    if (!c.withTheCar) {
        // In these cases the flag has to hit a copy that is already playing, so its normal state
        // is reached and checked first.
        ASSERT_TRUE(StepUntil([&] { return copy.playing(); }));
        EXPECT_FALSE(copy.hasAuthority());
        EXPECT_FALSE(copy.IsLocalPlayer());
        EXPECT_EQ(copy.GetPlayer(), Seen(guest));
        EXPECT_FALSE(copy.health()->enabled());
        EXPECT_FALSE(copy.brain()->enabled());
        // Even a copy that would go on death stays: only its owner's client removes it.
        copy.SetOnDeadDestroy(true);
        sendFlag();
    }
    // Waits for the entry, whatever its value. The "None" case relies on this: an empty value
    // still has an entry to find.
    ASSERT_TRUE(StepUntil([&] {
        const Net::RoomPlayer* seen = Seen(guest);
        return seen != nullptr && seen->customProperties().Find("PlDd") != nullptr;
    }));
    // For the cases where the car lives on, no event marks the end, so time has to pass before the
    // state means anything.
    Settle();
    // The three states move together: with dies set, the copy is dead, its model is hidden and it
    // no longer drives; otherwise all three are the opposite.
    EXPECT_EQ(copy.isDead(), c.dies);
    EXPECT_EQ(ModelShown(copy), !c.dies);
    EXPECT_EQ(copy.driving(), !c.dies);
    // Dead or alive, the object stays on both clients.
    EXPECT_NE(client().FindObject(viewId), nullptr);
    EXPECT_NE(guest.FindObject(viewId), nullptr);
}

// Only a true value kills. False and an empty value both leave the car alive, and sending the flag
// along with the car changes neither result.
INSTANTIATE_TEST_SUITE_P(
    Flags, RemoteDeathTest,
    ::testing::Values(DeadFlagCase{"True", Net::PropertyValue(true), false, true},
                      DeadFlagCase{"False", Net::PropertyValue(false), false, false},
                      DeadFlagCase{"None", Net::PropertyValue(), false, false},
                      DeadFlagCase{"TrueWithTheCar", Net::PropertyValue(true), true, true},
                      DeadFlagCase{"FalseWithTheCar", Net::PropertyValue(false), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawningTest, AnotherPlayersDeathFlagLeavesOurCarAlone) {
    StartServer();
    StartLevel();
    WorldHosts(4);
    // SpawnPlayerController refuses a player who has no number, so this must come first.
    ASSERT_TRUE(LocalNumbered());
    NetworkPlayerController* ours = players->SpawnPlayerController(
        GameKit::NetworkPlayerManager::PlayerControllerType::LocalPlayer, {});
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(StepUntil([&] { return ours->playing(); }));
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "guest");
    ASSERT_TRUE(
        guest.SetLocalPlayerProperties(Net::PropertyTable{{"PlDd", Net::PropertyValue(true)}}));
    ASSERT_TRUE(StepUntil([&] {
        const Net::RoomPlayer* seen = Seen(guest);
        return seen != nullptr && seen->customProperties().Contains("PlDd");
    }));
    // The flag has arrived by now; the extra time gives a wrong reaction the chance to show.
    Settle();
    EXPECT_FALSE(ours->isDead());
}

TEST_F(SpawningTest, AiCarsPassToTheNewMasterWithTheirBrainAndHealth) {
    StartServer();
    StartLevel();
    Net::Client& host = RawHost(4);
    Claim(host, 0);
    // Ids and not pointers are kept, because the world builds its own objects for the cars the
    // host made.
    std::vector<std::int32_t> views;
    for (int i = 0; i < 2; ++i) {
        Engine::SceneObject* ai = host.InstantiateRoomObject(Content::kAiCarTemplate, {}, {});
        ASSERT_NE(ai, nullptr);
        views.push_back(ai->GetComponent<Net::NetworkObject>()->viewId());
    }
    WorldJoins(host);
    ASSERT_TRUE(StepUntil([&] {
        for (std::int32_t view : views) {
            const NetworkPlayerController* car = CopyOf(view);
            if (car == nullptr || !car->playing()) {
                return false;
            }
        }
        return true;
    }));
    // While the host is master the copies play, but without authority, brain or health. They have
    // no player, since room objects belong to nobody.
    for (std::int32_t view : views) {
        const NetworkPlayerController& car = *CopyOf(view);
        EXPECT_FALSE(car.hasAuthority());
        EXPECT_FALSE(car.brain()->enabled());
        EXPECT_FALSE(car.health()->enabled());
        EXPECT_EQ(car.GetPlayer(), nullptr);
    }

    ASSERT_TRUE(host.LeaveRoom());
    ASSERT_TRUE(StepUntil([&] { return client().isMasterClient(); }));
    // Read without further stepping: the change of authority must be complete by the time the
    // client reports itself as master.
    for (std::int32_t view : views) {
        NetworkPlayerController* car = CopyOf(view);
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->hasAuthority());
        EXPECT_TRUE(car->brain()->enabled());
        EXPECT_TRUE(car->health()->enabled());
        EXPECT_TRUE(car->playing());
    }
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Info,
                                        "GameKit::NetworkPlayerController: OnControllerChange: "
                                        "newController: " +
                                            client().localPlayer()->ToString()));
}

TEST_F(SpawningTest, OurCarStaysHiddenUntilOurPlayerHasANumber) {
    StartServer();
    StartLevel();
    Net::Client& host = RawHost(4);
    WorldJoins(host);
    // Created by hand: the manager would refuse without a number.
    Engine::SceneObject* object = client().Instantiate(Content::kPlayerCarTemplate, {}, {});
    ASSERT_NE(object, nullptr);
    // The test keeps this one car throughout, so it also shows that the hidden car itself comes to
    // life rather than being replaced.
    NetworkPlayerController& car = *object->GetComponent<NetworkPlayerController>();
    Settle();
    // The car counts as the local player's even while it is hidden and idle.
    EXPECT_EQ(NetworkPlayerController::localPlayer(), &car);
    EXPECT_FALSE(ModelShown(car));
    EXPECT_FALSE(car.driving());
    EXPECT_FALSE(car.playing());
    // Registered in the room: the host already hears that we are alive.
    ASSERT_TRUE(PumpUntil([&] {
        const Net::RoomPlayer* us =
            host.currentRoom()->GetPlayer(client().localPlayer()->actorNumber());
        return us != nullptr && us->customProperties().Contains("PlDd");
    }));
    // The entry must hold false; an entry with an empty value would not be enough.
    EXPECT_EQ(*host.currentRoom()
                   ->GetPlayer(client().localPlayer()->actorNumber())
                   ->customProperties()
                   .Find("PlDd"),
              Net::PropertyValue(false));

    // The host's claim is what lets our client choose: 0 is now taken, so our player gets 1 and
    // the waiting car starts to play.
    Claim(host, 0);
    ASSERT_TRUE(StepUntil([&] { return car.playing(); }));
    EXPECT_EQ(LocalNumber(), 1);
    EXPECT_TRUE(ModelShown(car));
    EXPECT_TRUE(car.brain()->enabled());
}

TEST_F(SpawningTest, OurCarsDeathReachesTheOthers) {
    StartServer();
    StartLevel();
    WorldHosts(4);
    ASSERT_TRUE(LocalNumbered());
    Net::Client& guest = RawJoins(client().currentRoom()->name(), "guest");
    NetworkPlayerController* ours = players->SpawnPlayerController(
        GameKit::NetworkPlayerManager::PlayerControllerType::LocalPlayer, {});
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(StepUntil([&] { return ours->playing(); }));
    // A missing player or flag gives false for either argument, so guestSees(false) needs a real
    // false to have arrived.
    const auto guestSees = [&](bool dead) {
        const Net::RoomPlayer* us =
            guest.currentRoom()->GetPlayer(client().localPlayer()->actorNumber());
        const Net::PropertyValue* flag =
            us != nullptr ? us->customProperties().Find("PlDd") : nullptr;
        return flag != nullptr && *flag == Net::PropertyValue(dead);
    };
    // The living state has to be seen first, so that the later true is clearly the result of
    // Kill().
    ASSERT_TRUE(StepUntil([&] { return guestSees(false); }));
    ours->Kill();
    EXPECT_TRUE(StepUntil([&] { return guestSees(true); }));
}

}  // namespace
