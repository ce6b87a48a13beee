/*
 * Checks how networked objects are shared among the peers of a room: who receives them, who owns
 * and controls them, when they vanish and how their poses travel. Each client holds its own copy
 * of an object, and the copies are matched by view id through FindObject. Changes made on one
 * client reach the others only while the loop is pumped, so the tests wait for the remote copy
 * before they read it. A Probe on every car records the callbacks for the tests to compare.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "engine/SceneObject.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

// Sits on every networked test object and records what the client told it.
class Probe : public Engine::Component, public Net::NetworkObjectCallbacks {
public:
    // Stays -1 if no NetworkObject was found when the component was enabled.
    std::int32_t viewIdAtEnable = -1;
    // Pairs of actor numbers, the new controller first and the previous one second.
    std::vector<std::pair<std::int32_t, std::int32_t>> controllerChanges;
    std::vector<std::int32_t> ownerChangesFrom;
    int preDestroy = 0;

    // Takes the id at the moment of enabling, so an id assigned only afterwards would show up as a
    // wrong value.
    void OnEnable() override {
        if (auto* view = sceneObject().GetComponent<Net::NetworkObject>()) {
            viewIdAtEnable = view->viewId();
        }
    }
    void OnControllerChange(Net::RoomPlayer* next, Net::RoomPlayer* previous) override {
        // A missing player is stored as 0, which cannot be mistaken for an actor, as their numbers
        // start at 1.
        controllerChanges.emplace_back(next ? next->actorNumber() : 0,
                                       previous ? previous->actorNumber() : 0);
    }
    void OnOwnerChange(Net::RoomPlayer* next, Net::RoomPlayer* previous) override {
        // In these tests ownership passes only from a player to the room, so a new owner that is a
        // player fails the test.
        EXPECT_EQ(next, nullptr);
        ownerChangesFrom.push_back(previous ? previous->actorNumber() : 0);
    }
    void OnBeforeNetworkDestroy(Net::NetworkObject&) override { ++preDestroy; }
};

class ObjectsTest : public ServerTest {
protected:
    ObjectsTest() {
        // The service's own object model, without the game's car rules.
        Server::ServerConfig config;
        config.playerTemplate.clear();
        Restart(config);
        // Runs for each car a client makes. It adds no NetworkObject, yet the tests find one on
        // every car, so that component does not come from this template.
        world.templates().Register("Car", [](Engine::SceneObject& root) {
            root.AddComponent<Net::NetworkTransform>();
            root.AddComponent<Probe>();
        });
    }
    // Gives null when this client has no object with that id, so callers that use the result
    // directly must first know that the copy exists.
    static Probe* ProbeOf(Net::Client& client, std::int32_t viewId) {
        Net::NetworkObject* view = client.FindObject(viewId);
        return view ? view->sceneObject().GetComponent<Probe>() : nullptr;
    }
};

TEST_F(ObjectsTest, LateJoinerGetsCachedObjectsWithTheirIdentity) {
    Peer& a = Create("a", "cache");
    Engine::SceneObject* car = a.client.Instantiate("Car", {1, 0, 2}, {});
    Engine::SceneObject* ai = a.client.InstantiateRoomObject("Car", {5, 0, 0}, {});
    ASSERT_NE(car, nullptr);
    ASSERT_NE(ai, nullptr);
    // Ids are the actor number times 1000 plus a running number: actor 1 gets 1001 and then 1002,
    // actor 2 starts at 2001. Room objects count from 1, below every player's range.
    EXPECT_EQ(car->GetComponent<Net::NetworkObject>()->viewId(), 1001);
    EXPECT_EQ(ai->GetComponent<Net::NetworkObject>()->viewId(), 1);
    EXPECT_TRUE(car->activeSelf());
    EXPECT_TRUE(car->GetComponent<Net::NetworkObject>()->isMine());

    Peer& b = Join("b", "cache");
    // Read without pumping, so the objects made earlier must already be there when Join returns.
    Net::NetworkObject* copy = b.client.FindObject(1001);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ownerActorNumber(), 1);
    // The owner is the joiner's own entry for actor 1, compared by address and not just by number.
    EXPECT_EQ(copy->owner(), b.client.currentRoom()->GetPlayer(1));
    EXPECT_FALSE(copy->isMine());
    EXPECT_EQ(copy->templateName(), "Car");
    EXPECT_EQ(copy->sceneObject().transform().position(), Engine::Vector3(1, 0, 2));
    Net::NetworkObject* roomCopy = b.client.FindObject(1);
    ASSERT_NE(roomCopy, nullptr);
    EXPECT_TRUE(roomCopy->isRoomObject());
    // A room object has no owning player; the master, here actor 1, controls it.
    EXPECT_EQ(roomCopy->controllerActorNumber(), 1);
    // Components already knew their identity in their first handler.
    EXPECT_EQ(ProbeOf(b.client, 1001)->viewIdAtEnable, 1001);

    // Objects made after the join arrive live; the joiner's own ids are in its range.
    ASSERT_NE(a.client.Instantiate("Car", {}, {}), nullptr);
    ASSERT_TRUE(Pump([&] { return b.client.FindObject(1002) != nullptr; }));
    Engine::SceneObject* mine = b.client.Instantiate("Car", {}, {});
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetComponent<Net::NetworkObject>()->viewId(), 2001);
    EXPECT_EQ(b.client.InstantiateRoomObject("Car", {}, {}), nullptr);  // not master
    ASSERT_TRUE(Pump([&] { return a.client.FindObject(2001) != nullptr; }));
}

TEST_F(ObjectsTest, OwnerLeavingTakesItsObjectsAwayEverywhere) {
    Peer& a = Create("a", "leave");
    Peer& b = Join("b", "leave");
    Peer& c = Join("c", "leave");
    ASSERT_NE(b.client.Instantiate("Car", {}, {}), nullptr);
    ASSERT_NE(a.client.InstantiateRoomObject("Car", {}, {}), nullptr);
    ASSERT_TRUE(Pump([&] { return a.client.FindObject(2001) && c.client.FindObject(2001); }));
    // Taken while the copy still exists, since the lookup by id gives null once it is removed.
    Engine::Ref<Engine::SceneObject> copyOnA(&a.client.FindObject(2001)->sceneObject());

    ASSERT_TRUE(b.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] {
        return !a.client.FindObject(2001) && !c.client.FindObject(2001) &&
               a.rec.Saw("OnPlayerLeft #2");
    }));
    EXPECT_EQ(b.client.FindObject(2001), nullptr);
    // The client forgetting the id does not yet prove the scene object gone, so one more frame
    // runs before the reference is checked.
    Frames(1);
    EXPECT_FALSE(copyOnA.IsLive());
    EXPECT_NE(c.client.FindObject(1), nullptr);  // room objects stay

    // A newcomer must not receive the removed car either, which shows that it has gone from what
    // the server hands to late joiners.
    Peer& d = Join("d", "leave");
    EXPECT_EQ(d.client.FindObject(2001), nullptr);
    EXPECT_NE(d.client.FindObject(1), nullptr);
}

// Room objects outlive their maker: control moves to the new master, and every remaining client
// must agree on who that is.
TEST_F(ObjectsTest, MasterLeavingHandsRoomObjectsToTheNextMaster) {
    Peer& a = Create("a", "master");
    Peer& b = Join("b", "master");
    Peer& c = Join("c", "master");
    ASSERT_NE(a.client.InstantiateRoomObject("Car", {}, {}), nullptr);
    ASSERT_TRUE(Pump([&] { return b.client.FindObject(1) && c.client.FindObject(1); }));
    EXPECT_FALSE(b.client.FindObject(1)->isMine());

    ASSERT_TRUE(a.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] {
        return b.rec.Saw("OnMasterClientSwitched #2") && c.rec.Saw("OnMasterClientSwitched #2");
    }));
    EXPECT_TRUE(b.client.isMasterClient());
    EXPECT_TRUE(b.client.FindObject(1)->isMine());
    EXPECT_FALSE(c.client.FindObject(1)->isMine());
    EXPECT_EQ(c.client.FindObject(1)->controllerActorNumber(), 2);
    ASSERT_FALSE(ProbeOf(b.client, 1)->controllerChanges.empty());
    // The last change is from actor 1 to actor 2; only the last is compared, so earlier entries do
    // not matter.
    EXPECT_EQ(ProbeOf(b.client, 1)->controllerChanges.back(), std::make_pair(2, 1));
    // The new master may now write room properties.
    ASSERT_TRUE(b.client.SetRoomProperties({{"Stat", std::uint8_t{1}}}));
    ASSERT_TRUE(Pump([&] { return c.client.currentRoom()->customProperties().Contains("Stat"); }));
}

TEST_F(ObjectsTest, WithoutCleanUpObjectsPassToTheRoom) {
    Net::RoomCreationOptions options;
    // The one option that differs from the test of a leaving owner, where the car disappears.
    options.cleanupCacheOnLeave = false;
    Peer& a = Create("a", "keep", options);
    Peer& b = Join("b", "keep");
    ASSERT_NE(b.client.Instantiate("Car", {}, {}), nullptr);
    ASSERT_TRUE(Pump([&] { return a.client.FindObject(2001) != nullptr; }));
    ASSERT_TRUE(b.client.LeaveRoom());
    ASSERT_TRUE(Pump([&] { return a.rec.Saw("OnPlayerLeft #2"); }));
    Net::NetworkObject* orphan = a.client.FindObject(2001);
    ASSERT_NE(orphan, nullptr);
    // The car keeps its id 2001 from actor 2's range although it now belongs to the room, so the
    // id alone does not tell who owns an object.
    EXPECT_TRUE(orphan->isRoomObject());
    // With no owner left the master controls it, and that is this client.
    EXPECT_TRUE(orphan->isMine());
    EXPECT_EQ(ProbeOf(a.client, 2001)->ownerChangesFrom, std::vector<std::int32_t>{2});
    Peer& c = Join("c", "keep");
    ASSERT_NE(c.client.FindObject(2001), nullptr);
    // The newcomer never saw the owner, so the change of ownership must be part of what the server
    // gives it.
    EXPECT_TRUE(c.client.FindObject(2001)->isRoomObject());
}

TEST_F(ObjectsTest, DestroyIsForTheControllerAndTheMaster) {
    Peer& a = Create("a", "destroy");
    Peer& b = Join("b", "destroy");
    Peer& c = Join("c", "destroy");
    ASSERT_NE(b.client.Instantiate("Car", {}, {}), nullptr);
    ASSERT_NE(b.client.Instantiate("Car", {}, {}), nullptr);
    // Only the second car is waited for; the first was made before it and is used below on both
    // clients.
    ASSERT_TRUE(Pump([&] { return c.client.FindObject(2002) && a.client.FindObject(2002); }));

    // This client is neither the controller nor the master, so the call refuses at once.
    EXPECT_FALSE(c.client.Destroy(*c.client.FindObject(2001)));
    ASSERT_TRUE(b.client.Destroy(*b.client.FindObject(2001)));
    // Nothing has been pumped since the owner's call, so the master's copy is still there and
    // untouched.
    EXPECT_EQ(ProbeOf(a.client, 2001)->preDestroy, 0);
    ASSERT_TRUE(Pump([&] { return !a.client.FindObject(2001) && !c.client.FindObject(2001); }));

    // The master may remove another player's cars. Its own copy is gone as soon as the call
    // returns, while the others follow once the loop is pumped.
    ASSERT_TRUE(a.client.DestroyPlayerObjects(2));
    EXPECT_EQ(a.client.FindObject(2002), nullptr);
    ASSERT_TRUE(Pump([&] { return !b.client.FindObject(2002) && !c.client.FindObject(2002); }));
    EXPECT_FALSE(c.client.DestroyPlayerObjects(1));
}

TEST_F(ObjectsTest, PoseStreamMovesTheOtherCopies) {
    Peer& a = Create("a", "poses");
    Peer& b = Join("b", "poses");
    Engine::SceneObject* car = a.client.Instantiate("Car", {0, 0, 0}, {});
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(Pump([&] { return b.client.FindObject(1001) != nullptr; }));
    Engine::Transform& copy = b.client.FindObject(1001)->sceneObject().transform();

    const Engine::Vector3 goal(10, 0, 4);
    const Engine::Quaternion heading = Engine::Quaternion::Euler(0, 90, 0);
    bool arrived = false;
    // The limit only stops a failing run; the loop ends as soon as the copy has arrived.
    for (int frame = 0; frame < 2000 && !arrived; ++frame) {
        // Moves for 30 frames and then holds: frame 15 gives 0.5, so the car is at (5, 0, 2) and
        // turned by 45 degrees, and from frame 30 it stays at the goal while the copy catches up.
        const float f = std::min(1.f, static_cast<float>(frame) / 30.f);
        car->transform().SetPositionAndRotation(goal * f,
                                                Engine::Quaternion::Slerp({}, heading, f));
        loop->PumpOnce(clients());
        // The pose is set first, then carried by the pump, and only then does the world advance by
        // 16 ms, so each step works with what has just arrived.
        world.Step(0.016f);
        arrived = Engine::Vector3::Distance(copy.position(), goal) < 1e-3f &&
                  Engine::Quaternion::Angle(copy.rotation(), heading) < 0.1f;
    }
    EXPECT_TRUE(arrived) << copy.position().x << "," << copy.position().z;

    // Switched off, the copy stays where it is.
    b.client.FindObject(1001)->sceneObject().GetComponent<Net::NetworkTransform>()->SetEnabled(
        false);
    car->transform().SetPosition({-5, 0, 0});
    // The loop runs just as before, so only the disabled component keeps the copy from following
    // the car to its new place.
    for (int frame = 0; frame < 30; ++frame) {
        loop->PumpOnce(clients());
        world.Step(0.016f);
    }
    EXPECT_EQ(copy.position(), goal);
}

}  // namespace
