#include <gtest/gtest.h>

#include "CarFixture.h"
#include "engine/SceneObject.h"
#include "players/Effect.h"
#include "players/platform/ObjectPool.h"
#include "players/platform/ParticleSystem.h"

namespace {

using Engine::ObjectPool;
using Engine::ParticleSystem;
using Engine::ParticleSystemStopBehavior;
using Engine::Vector3;

constexpr float kDt = CarTesting::kDt;

// An effect template: a root with the poolable and a burst, a child with a steady stream.
class EffectTest : public Testing::WorldTest {
protected:
    EffectTest() {
        world.templates().Register("Spark", [](Engine::SceneObject& root) {
            auto& burst = root.AddComponent<ParticleSystem>();
            burst.SetBurstCount(20);
            burst.SetEmissionRate(0.f);
            burst.SetLooping(false);
            burst.SetDuration(1.f);
            burst.SetStartLifetime(3.f);
            Engine::SceneObject& trail = root.world().CreateObject("Trail", &root.transform());
            trail.AddComponent<ParticleSystem>().SetEmissionRate(50.f);
            root.AddComponent<GameKit::EffectRootPoolable>().SetDespawnDelay(0.5f);
        });
    }
    static ParticleSystem& Trail(Engine::SceneObject& effect) {
        return *effect.transform().GetChild(0)->sceneObject().GetComponent<ParticleSystem>();
    }
    ObjectPool& pool() { return ObjectPool::Of(world); }
};

TEST_F(EffectTest, PlayPlacesAPooledInstanceWithoutParent) {
    const GameKit::Effect effect("Spark");
    Engine::SceneObject* spark = GameKit::Effect::Play(&effect, {1.f, 2.f, 3.f}, {});
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->transform().position(), Vector3(1.f, 2.f, 3.f));
    EXPECT_EQ(spark->transform().parent(), nullptr);
    EXPECT_TRUE(pool().IsSpawned(*spark));
    EXPECT_EQ(spark->GetComponent<ParticleSystem>()->particleCount(), 20);
}

TEST_F(EffectTest, NothingPlaysWithoutAnEffectOrAKnownTemplate) {
    const GameKit::Effect none;
    const GameKit::Effect unknown("Nope");
    EXPECT_EQ(GameKit::Effect::Play(nullptr, {}, {}), nullptr);
    EXPECT_EQ(GameKit::Effect::Play(&none, {}, {}), nullptr);
    EXPECT_EQ(GameKit::Effect::Play(&unknown, {}, {}), nullptr);
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(EffectTest, EffectGoesBackAfterItsDelayWithNoParticlesLeft) {
    const GameKit::Effect effect("Spark");
    Engine::SceneObject* spark = GameKit::Effect::Play(&effect, {}, {});
    ASSERT_NE(spark, nullptr);
    Frames(10, kDt);
    EXPECT_TRUE(spark->activeSelf());
    EXPECT_GT(Trail(*spark).particleCount(), 0);
    Frames(16, kDt);
    EXPECT_FALSE(spark->activeSelf());
    EXPECT_FALSE(pool().IsSpawned(*spark));
    EXPECT_EQ(pool().availableCount("Spark"), 1);
    EXPECT_EQ(spark->GetComponent<ParticleSystem>()->particleCount(), 0);
    EXPECT_EQ(Trail(*spark).particleCount(), 0);
    EXPECT_FALSE(Trail(*spark).isEmitting());

    // Reused, and the delay starts again.
    Engine::SceneObject* again = GameKit::Effect::Play(&effect, {5.f, 0.f, 0.f}, {});
    EXPECT_EQ(again, spark);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform().position(), Vector3(5.f, 0.f, 0.f));
    Frames(20, kDt);
    EXPECT_TRUE(again->activeSelf());
    Frames(10, kDt);
    EXPECT_FALSE(again->activeSelf());
}

TEST_F(EffectTest, PoolForgetsDestroyedInstancesAndForeignObjects) {
    Engine::SceneObject* first = pool().Spawn("Spark", {}, {});
    Engine::SceneObject* second = pool().Spawn("Spark", {}, {});
    ASSERT_NE(first, second);
    EXPECT_EQ(pool().spawnedCount("Spark"), 2);
    EXPECT_TRUE(pool().Despawn(*first));
    EXPECT_FALSE(pool().Despawn(*first));
    Engine::SceneObject& stranger = world.CreateObject("Stranger");
    EXPECT_FALSE(pool().Despawn(stranger));
    EXPECT_TRUE(stranger.activeSelf());

    world.DestroyImmediate(*first);
    EXPECT_EQ(pool().availableCount("Spark"), 0);
    Engine::SceneObject* third = pool().Spawn("Spark", {}, {});
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    EXPECT_EQ(pool().spawnedCount("Spark"), 2);

    pool().Prewarm("Spark", 2);
    EXPECT_EQ(pool().availableCount("Spark"), 2);
    EXPECT_EQ(pool().Spawn("Nope", {}, {}), nullptr);
}

TEST_F(EffectTest, ParticlesEmitAgeAndStop) {
    Engine::SceneObject& object = world.CreateObject("Smoke");
    auto& smoke = object.AddComponent<ParticleSystem>();
    smoke.SetEmissionRate(10.f);
    smoke.SetStartLifetime(1.f);
    EXPECT_TRUE(smoke.isPlaying());
    Frames(50, kDt);
    // Ten a second living a second (give or take the one being born).
    EXPECT_GE(smoke.particleCount(), 9);
    EXPECT_LE(smoke.particleCount(), 10);
    // Stopping emission lets the living particles die out.
    smoke.Stop(false, ParticleSystemStopBehavior::StopEmitting);
    EXPECT_TRUE(smoke.isPlaying());
    EXPECT_FALSE(smoke.isEmitting());
    Frames(50, kDt);
    EXPECT_EQ(smoke.particleCount(), 0);
    EXPECT_FALSE(smoke.isPlaying());

    smoke.Play();
    Frames(10, kDt);
    EXPECT_GT(smoke.particleCount(), 0);
    smoke.Clear();
    EXPECT_EQ(smoke.particleCount(), 0);
    EXPECT_TRUE(smoke.isEmitting());
}

TEST_F(EffectTest, OneShotStopsEmittingAfterItsDuration) {
    Engine::SceneObject& object = world.CreateObject("Puff");
    auto& puff = object.AddComponent<ParticleSystem>();
    puff.SetLooping(false);
    puff.SetDuration(0.2f);
    puff.SetStartLifetime(0.5f);
    puff.Stop();
    puff.Clear();
    puff.SetBurstCount(5);
    puff.Play();
    EXPECT_EQ(puff.particleCount(), 5);
    Frames(15, kDt);
    EXPECT_FALSE(puff.isEmitting());
    Frames(30, kDt);
    EXPECT_FALSE(puff.isPlaying());
    EXPECT_EQ(puff.particleCount(), 0);
}

}  // namespace
