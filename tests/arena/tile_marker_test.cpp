/*
 * Tests how cars mark the tiles they drive over. Each car is kinematic and carries a marker
 * trigger on a child object; when the trigger enters a tile's ground in a physics step, the tile
 * becomes pending with the car's root as instigator. A recorder on the root notes the order of
 * these contacts, which makes the case of two cars on one tile checkable. Tags, disabled markers
 * and ground without a tile are covered as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ArenaFixture.h"
#include "arena/TileController.h"
#include "arena/TileMarker.h"
#include "content/ArenaContent.h"
#include "physics/Collider.h"
#include "physics/PhysicsListener.h"
#include "physics/Rigidbody.h"

namespace {

using State = TileController::State;

// On a car's root: notes the car when its marker starts touching a tile's ground, right after the
// marker itself has handled it.
class TouchOrder : public Engine::Component, public Engine::PhysicsListener {
public:
    explicit TouchOrder(std::vector<Engine::Transform*>& order) : order_(order) {}
    void OnTriggerEnter(Engine::Collider& other) override {
        if (other.sceneObject().layer() == Content::kGroundLayer) {
            // Stores the root's transform, the same pointer a marker reports as its instigator, so
            // the two can be compared directly.
            order_.push_back(&transform());
        }
    }

private:
    std::vector<Engine::Transform*>& order_;
};

class TileMarkerTest : public ArenaTesting::TileTest {
protected:
    TileMarkerTest() { Engine::Time::SetFixedDeltaTime(0.02f); }
    // The recorders keep a reference to the order list, a member of this class, so the world
    // holding them is destroyed before that list.
    ~TileMarkerTest() override { worldPtr_.reset(); }

    // A kinematic car with a marker trigger reaching into the floor.
    TileMarker& MarkerCar(const Engine::Vector3& at) {
        auto& car = Car(at);
        car.AddComponent<Engine::Rigidbody>().SetKinematic(true);
        car.AddComponent<TouchOrder>(order);
        return Content::AddTileMarker(car, 0.6f);
    }
    void Physics(int frames) { Frames(frames, 0.02f); }

    std::vector<Engine::Transform*> order;
};

TEST_F(TileMarkerTest, CarDrivingOntoATileMarksIt) {
    grid.GenerateHexagon(2);
    Physics(1);
    TileMarker& marker = MarkerCar({0.f, 0.5f, 0.f});
    // The instigator is the marker's parent, and it is already known before any physics has run.
    EXPECT_EQ(marker.instigator(), &marker.transform().parent()->sceneObject().transform());
    Physics(1);
    // Tile 3 is the centre of the seven, directly under the car.
    EXPECT_EQ(Tile(3).state(), State::Pending);
    EXPECT_EQ(Tile(3).instigator(), marker.instigator());
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 3) {
            EXPECT_EQ(Tile(i).state(), State::Idle) << i;
        }
    }
}

TEST_F(TileMarkerTest, TwoCarsInOneStepTheFirstCallbackWins) {
    grid.GenerateHexagon(1);
    Physics(1);
    TileMarker& a = MarkerCar({0.2f, 0.5f, 0.f});
    TileMarker& b = MarkerCar({-0.2f, 0.5f, 0.f});
    Physics(1);
    ASSERT_EQ(order.size(), 2u);
    // Which of the two contacts is reported first is left open, so both orders are accepted; what
    // must hold is that the tile belongs to whichever came first.
    EXPECT_TRUE((order[0] == a.instigator() && order[1] == b.instigator()) ||
                (order[0] == b.instigator() && order[1] == a.instigator()));
    EXPECT_EQ(Tile(0).state(), State::Pending);
    EXPECT_EQ(Tile(0).instigator(), order[0]);
}

TEST_F(TileMarkerTest, TagDisabledMarkerAndForeignCollidersMarkNothing) {
    grid.GenerateHexagon(2);
    Physics(1);
    // Only tagged ground counts for this marker.
    TileMarker& tagged = MarkerCar({0.f, 0.5f, 0.f});
    // Tile 3's own ground carries no such tag, so this marker touches it without effect.
    tagged.SetTag("Floor");
    Part(1, "Ground").SetTag("Floor");
    // The counterpart: marker and ground both carry the tag, so tile 1 is marked, which shows that
    // the tag filter lets matches through.
    TileMarker& other = MarkerCar({grid.tiles()[1]->transform().position().x, 0.5f,
                                   grid.tiles()[1]->transform().position().z});
    other.SetTag("Floor");
    TileMarker& off = MarkerCar({grid.tiles()[0]->transform().position().x, 0.5f,
                                 grid.tiles()[0]->transform().position().z});
    off.SetEnabled(false);
    // A floor that belongs to no tile.
    auto& slab = world.CreateObject("Slab");
    slab.SetLayer(Content::kGroundLayer);
    // The slab's top lies at y = -0.5 + 0.5 = 0, within reach of a marker, and its layer is the
    // ground layer. The contact therefore happens but finds no tile to mark.
    slab.transform().SetPosition({30.f, -0.5f, 0.f});
    slab.AddComponent<Engine::BoxCollider>().SetSize({4.f, 1.f, 4.f});
    MarkerCar({30.f, 0.5f, 0.f});
    Physics(2);
    EXPECT_EQ(Tile(3).state(), State::Idle);
    EXPECT_EQ(Tile(1).state(), State::Pending);
    EXPECT_EQ(Tile(0).state(), State::Idle);
}

}  // namespace
