/*
 * Tests killing by trigger contact at two scales. The first fixture puts a bare trigger box around
 * a kinematic car and counts how often the car's health is asked for permission to die and how
 * often it does. The second drops simulated balls onto a generated map with the game's kill floor,
 * so that tile state, ground height and the kill volume act together. Both advance the world in
 * frames and then read the health.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ArenaFixture.h"
#include "arena/KillVolume.h"
#include "arena/TileController.h"
#include "content/ArenaContent.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"

namespace {

using GameKit::Health;
using GameKit::KillVolume;

constexpr int kCarLayer = 12;

class KillVolumeTest : public ArenaTesting::ArenaTest {
protected:
    KillVolumeTest() {
        auto& zone = world.CreateObject("Zone");
        auto& box = zone.AddComponent<Engine::BoxCollider>();
        box.SetTrigger(true);
        box.SetSize({4.f, 4.f, 4.f});
        volume = &zone.AddComponent<KillVolume>();
    }
    // The health callbacks hold a pointer to this fixture and its counters, so the world goes
    // first, while they still exist.
    ~KillVolumeTest() override { worldPtr_.reset(); }

    // A kinematic car inside the zone whose health counts how often a kill was asked for.
    Health& CarInside() {
        auto& car = world.CreateObject("Car");
        car.AddComponent<Engine::Rigidbody>().SetKinematic(true);
        // The collider and its layer sit on a child while the rigidbody and the health sit on the
        // root, so the volume has to find the health from a child's collider, and the mask applies
        // to the child's layer.
        auto& body = world.CreateObject("Body", &car.transform());
        body.SetLayer(kCarLayer);
        body.AddComponent<Engine::SphereCollider>();
        auto& health = car.AddComponent<Health>();
        // Returning false vetoes the kill, which lets a test count requests without ending the
        // car's life.
        health.onKillShouldProceed = [this] {
            ++asked;
            return allow;
        };
        health.onDead.Add([this] { ++deaths; });
        return health;
    }

    KillVolume* volume = nullptr;
    int asked = 0;
    int deaths = 0;
    bool allow = false;
};

TEST_F(KillVolumeTest, AsksOnEveryPhysicsStepAndKillsOnce) {
    Health& health = CarInside();
    Frames(3);
    EXPECT_EQ(asked, 3);  // enter, then every stay
    EXPECT_FALSE(health.isDead());
    allow = true;
    Frames(1);
    EXPECT_TRUE(health.isDead());
    EXPECT_EQ(deaths, 1);
    Frames(3);
    // Only the one permitted request was added to the first three: a dead car is not asked again,
    // although it stays in the zone.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(deaths, 1);
}

TEST_F(KillVolumeTest, NothingIsKilledWithoutAuthorityOutsideTheMaskOrWhenDisabled) {
    struct Case {
        std::string name;
        std::function<void(Health&)> setup;
    };
    const Case cases[] = {
        {"health without authority", [](Health& h) { h.SetEnabled(false); }},
        {"layer outside the mask", [this](Health&) { volume->SetLayerMask(~(1u << kCarLayer)); }},
        {"kill volume disabled", [this](Health&) { volume->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        // The volume is shared by all cases, so whatever the previous setup switched off is
        // restored first.
        volume->SetEnabled(true);
        volume->SetLayerMask(Engine::PhysicsLayers::kAll);
        // Permission is granted, so only the condition under test can prevent the kill; zero
        // requests then show that it stops before the question is even asked.
        allow = true;
        asked = 0;
        Health& health = CarInside();
        c.setup(health);
        Frames(3);
        EXPECT_EQ(asked, 0) << c.name;
        EXPECT_FALSE(health.isDead()) << c.name;
        // Removes this case's car, which would otherwise still be in the zone and be counted in
        // the next case.
        world.DestroyImmediate(health.sceneObject());
    }
}

// The game's tile template: a ball on the arena.
class HoleTest : public ArenaTesting::TileTest {
protected:
    HoleTest() {
        // Matches the frame length used by Seconds, so that a frame and a physics step cover the
        // same time.
        Engine::Time::SetFixedDeltaTime(0.02f);
        Content::CreateArenaKillFloor(world, &grid.transform());
    }

    Health& Ball(const Engine::Vector3& at) {
        auto& ball = Car(at);
        ball.AddComponent<Engine::Rigidbody>();
        ball.AddComponent<Engine::SphereCollider>().SetRadius(0.5f);
        return ball.AddComponent<Health>();
    }
    Engine::Vector3 TilePosition(std::size_t i) const {
        return grid.tiles()[i]->transform().position();
    }
    // Converts seconds to whole frames; 1 s becomes 50 frames.
    void Seconds(float s) { Frames(static_cast<int>(s / 0.02f), 0.02f); }
};

TEST_F(HoleTest, BallOnSolidTileLivesAndDiesOnceItOpens) {
    grid.GenerateMap(1);
    Frames(1, 0.02f);
    // Tile 4 is the only playable tile of this nine-tile map. The ball of radius 0.5 starts 1 cm
    // above the ground and settles with its centre at 0.5.
    Health& ball = Ball(TilePosition(4) + Engine::Vector3(0.f, 0.51f, 0.f));
    Seconds(1.f);
    EXPECT_FALSE(ball.isDead());
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f);

    // A car 100 m away counts as far at once, so the tile opens within a few frames instead of
    // after the five-second timeout.
    auto& away = Car({100.f, 0.f, 0.f});
    Tile(4).Mark(&away.transform());
    Seconds(0.1f);
    ASSERT_EQ(Tile(4).state(), TileController::State::Animating);
    Seconds(1.f);
    EXPECT_TRUE(ball.isDead());
    EXPECT_GT(ball.transform().position().y, -5.f);  // in the hole, above the lowered ground
}

TEST_F(HoleTest, BorderRingAndTheSpaceBelowTheMapKill) {
    grid.GenerateMap(1);
    Frames(1, 0.02f);
    Health& onBorder = Ball(TilePosition(0) + Engine::Vector3(0.f, 0.51f, 0.f));
    Health& offTheMap = Ball({40.f, 0.5f, 0.f});
    // Long enough to drop into the border hole, while the ball beside the map is still falling.
    Seconds(0.5f);
    EXPECT_TRUE(onBorder.isDead());
    EXPECT_FALSE(offTheMap.isDead());
    Seconds(2.5f);  // a 20 m fall
    EXPECT_TRUE(offTheMap.isDead());
}

}  // namespace
