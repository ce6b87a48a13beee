/*
 * Plays pooled effects in a test world and checks where they appear, when they return to the pool
 * and what their particles do meanwhile. The fixture registers a "Spark" template, Effect::Play
 * takes an instance from the world's ObjectPool, and stepping frames runs the despawn delay until
 * the instance is inactive and available again. Other tests use the pool directly, or drive a
 * ParticleSystem on its own with world frames, Emit or Simulate. A step is 0.02 s, so 50 frames
 * make one second.
 */
#include <gtest/gtest.h>

#include <algorithm>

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
    // The burst's particles live 3 s but the despawn delay is 0.5 s, so the root still holds
    // living particles when it goes back. An empty system afterwards therefore shows that the
    // return cleared it, not that the particles ran out.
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
    // Reads the first child, so the trail must stay the first child the template creates.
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
    // No frame has run yet: the whole burst has to be there when Play returns.
    EXPECT_EQ(spark->GetComponent<ParticleSystem>()->particleCount(), 20);
}

TEST_F(EffectTest, NothingPlaysWithoutAnEffectOrAKnownTemplate) {
    const GameKit::Effect none;
    const GameKit::Effect unknown("Nope");
    EXPECT_EQ(GameKit::Effect::Play(nullptr, {}, {}), nullptr);
    EXPECT_EQ(GameKit::Effect::Play(&none, {}, {}), nullptr);
    EXPECT_EQ(GameKit::Effect::Play(&unknown, {}, {}), nullptr);
    // A null, unnamed or unregistered effect yields null quietly, with nothing logged.
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(EffectTest, EffectGoesBackAfterItsDelayWithNoParticlesLeft) {
    const GameKit::Effect effect("Spark");
    Engine::SceneObject* spark = GameKit::Effect::Play(&effect, {}, {});
    ASSERT_NE(spark, nullptr);
    // 0.2 s is inside the 0.5 s delay, and at 50 particles a second the trail has had time for
    // about ten.
    Frames(10, kDt);
    EXPECT_TRUE(spark->activeSelf());
    EXPECT_GT(Trail(*spark).particleCount(), 0);
    // 26 frames in total make 0.52 s, just past the delay.
    Frames(16, kDt);
    EXPECT_FALSE(spark->activeSelf());
    EXPECT_FALSE(pool().IsSpawned(*spark));
    EXPECT_EQ(pool().availableCount("Spark"), 1);
    EXPECT_EQ(spark->GetComponent<ParticleSystem>()->particleCount(), 0);
    // The child is checked as well as the root, since the reset has to reach the whole hierarchy.
    EXPECT_EQ(Trail(*spark).particleCount(), 0);
    EXPECT_FALSE(Trail(*spark).isEmitting());

    // Reused, and the delay starts again.
    Engine::SceneObject* again = GameKit::Effect::Play(&effect, {5.f, 0.f, 0.f}, {});
    EXPECT_EQ(again, spark);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform().position(), Vector3(5.f, 0.f, 0.f));
    // 0.4 s after the reuse is still inside a fresh delay; a timer carried over from the first run
    // would have ended it already. Ten more frames make 0.6 s, which is past it.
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
    // A second return of the same instance is refused, so it cannot lie in the pool twice and be
    // handed to two callers.
    EXPECT_FALSE(pool().Despawn(*first));
    Engine::SceneObject& stranger = world.CreateObject("Stranger");
    EXPECT_FALSE(pool().Despawn(stranger));
    EXPECT_TRUE(stranger.activeSelf());

    // Destroyed while it lies idle in the pool: the count must fall from 1 to 0, or the next Spawn
    // could hand out a dead object.
    world.DestroyImmediate(*first);
    EXPECT_EQ(pool().availableCount("Spark"), 0);
    Engine::SceneObject* third = pool().Spawn("Spark", {}, {});
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    // These are the second and the third instance; the destroyed one no longer counts.
    EXPECT_EQ(pool().spawnedCount("Spark"), 2);

    // Nothing was idle before this call, so both available instances come from Prewarm.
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
    // The youngest particle has at most 1 s left, so 50 frames empty the system. isPlaying stays
    // true until then, while isEmitting turned false at once.
    Frames(50, kDt);
    EXPECT_EQ(smoke.particleCount(), 0);
    EXPECT_FALSE(smoke.isPlaying());

    smoke.Play();
    Frames(10, kDt);
    EXPECT_GT(smoke.particleCount(), 0);
    // Clear is the reverse of StopEmitting: the particles go, the emission stays on.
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
    // A system plays as soon as it is added, so it is stopped and emptied before the burst is set.
    // The 5 particles then come from the Play below alone.
    puff.Stop();
    puff.Clear();
    puff.SetBurstCount(5);
    puff.Play();
    EXPECT_EQ(puff.particleCount(), 5);
    // 0.3 s is past the 0.2 s duration. After 45 frames, 0.9 s, even a particle born at 0.2 s has
    // been dead since 0.7 s.
    Frames(15, kDt);
    EXPECT_FALSE(puff.isEmitting());
    Frames(30, kDt);
    EXPECT_FALSE(puff.isPlaying());
    EXPECT_EQ(puff.particleCount(), 0);
}

// A burst thrown straight up from a raised emitter: the particles rise, slow down under gravity,
// and shrink and change colour towards their end values as they age.
TEST_F(EffectTest, ParticlesMoveUnderGravityAndFadeAsTheyAge) {
    Engine::SceneObject& object = world.CreateObject("Fountain");
    object.transform().SetPosition({2.f, 1.f, 0.f});
    auto& fountain = object.AddComponent<ParticleSystem>();
    fountain.Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    fountain.SetLooping(false);
    fountain.SetEmissionRate(0.f);
    fountain.SetBurstCount(3);
    fountain.SetStartLifetime(1.f);
    fountain.SetStartSpeed(5.f);
    fountain.SetGravity({0.f, -10.f, 0.f});
    fountain.SetStartSize(0.4f);
    fountain.SetEndSize(0.f);
    fountain.SetStartColor(Engine::Color::white());
    fountain.SetEndColor(Engine::Color::black());
    fountain.Play(false);
    ASSERT_EQ(fountain.particleCount(), 3);
    for (const Engine::Particle& p : fountain.particles()) {
        EXPECT_EQ(p.position, Vector3(2.f, 1.f, 0.f));
        EXPECT_FLOAT_EQ(p.velocity.y, 5.f);
        EXPECT_FLOAT_EQ(fountain.SizeOf(p), 0.4f);
    }
    // To the top of the throw, 5^2 / (2 * 10) above the emitter.
    for (int step = 0; step < 25; ++step) {
        fountain.Simulate(kDt);
    }
    for (const Engine::Particle& p : fountain.particles()) {
        EXPECT_NEAR(p.velocity.y, 0.f, 1e-4f);
        // The tolerance covers the stepping: the rise comes to 1.2 or 1.3 instead of 1.25,
        // depending on whether velocity or position is updated first.
        EXPECT_NEAR(p.position.y, 1.f + 1.25f, 0.1f);
        EXPECT_FLOAT_EQ(p.position.x, 2.f);
        // At half of the 1 s life, size is midway between 0.4 and 0, and red midway between 1 and
        // 0.
        EXPECT_NEAR(fountain.SizeOf(p), 0.2f, 1e-5f);
        EXPECT_NEAR(fountain.ColorOf(p).r, 0.5f, 1e-5f);
    }
}

// Spread tilts the directions away from the emitter's up axis, never further than its angle.
TEST_F(EffectTest, SpreadKeepsDirectionsInsideItsCone) {
    Engine::SceneObject& object = world.CreateObject("Cone");
    auto& cone = object.AddComponent<ParticleSystem>();
    cone.Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    cone.SetStartSpeed(1.f);
    cone.SetSpread(60.f);
    cone.Emit(200);
    float lowest = 1.f;
    for (const Engine::Particle& p : cone.particles()) {
        EXPECT_NEAR(p.velocity.Magnitude(), 1.f, 1e-4f);
        lowest = std::min(lowest, p.velocity.y);
    }
    // At speed 1 the y velocity is the cosine of the tilt, and cos 60 degrees is 0.5. The upper
    // bound of 0.6 is about 53 degrees, so some of the 200 directions must come near the edge of
    // the cone.
    EXPECT_GE(lowest, 0.5f - 1e-4f);
    EXPECT_LT(lowest, 0.6f);
}

}  // namespace
