/*
 * Registers four one-shot particle effects as templates: a dust puff, a burst of sparks, a landing
 * ring and a win flash. Each builder gets its particle system from AddBurst, shapes its motion,
 * size and colour, and then calls Root to set how long the pooled object stays out. The builders
 * share no state, so an effect can be tuned alone as long as its lifetime and despawn delay stay
 * in step.
 */
#include "content/EffectContent.h"

#include "engine/Geometry.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "players/Effect.h"
#include "players/platform/ParticleRenderer.h"
#include "players/platform/ParticleSystem.h"

namespace Content {

namespace {

// Every colour here is opaque, so particles vanish by shrinking to a small end size and not by
// fading out.
constexpr Engine::Color kDust{0.55f, 0.46f, 0.36f, 1.f};
constexpr Engine::Color kPaleDust{0.75f, 0.7f, 0.62f, 1.f};
constexpr Engine::Color kSpark{1.f, 0.97f, 0.7f, 1.f};
constexpr Engine::Color kEmber{1.f, 0.45f, 0.1f, 1.f};
constexpr Engine::Color kGold{1.f, 0.84f, 0.2f, 1.f};
constexpr Engine::Color kDeepGold{0.9f, 0.55f, 0.1f, 1.f};
constexpr Engine::Color kFlash{1.f, 0.98f, 0.85f, 1.f};

// One burst at spawn, no stream: the pool replays it on every spawn.
Engine::ParticleSystem& AddBurst(Engine::SceneObject& object, int count, float lifetime) {
    auto& system = object.AddComponent<Engine::ParticleSystem>();
    system.SetLooping(false);
    system.SetEmissionRate(0.f);
    system.SetBurstCount(count);
    // One value sets both the system's duration and the particles' lifetime, so a builder has a
    // single number to weigh against its despawn delay.
    system.SetDuration(lifetime);
    system.SetStartLifetime(lifetime);
    auto& renderer = object.AddComponent<Engine::ParticleRenderer>();
    renderer.SetShadowCastingMode(Engine::ShadowCastingMode::Off);
    renderer.SetReceiveShadows(false);
    return system;
}

// The delay has to outlast the longest lifetime given to AddBurst in the same template, or
// particles would be cut off in view: the dust lives 0.7 s and its root goes after 0.8 s.
void Root(Engine::SceneObject& root, float despawnDelay) {
    root.AddComponent<GameKit::EffectRootPoolable>().SetDespawnDelay(despawnDelay);
}

void BuildDust(Engine::SceneObject& root) {
    Engine::ParticleSystem& dust = AddBurst(root, 4, 0.7f);
    dust.SetStartRadius(0.25f);
    dust.SetStartSpeed(1.2f);
    dust.SetSpread(60.f);
    // Gravity points up here, so the dust drifts upward while the drag slows it.
    dust.SetGravity({0.f, 0.6f, 0.f});
    dust.SetDrag(1.5f);
    dust.SetStartSize(0.45f);
    dust.SetEndSize(0.05f);
    dust.SetStartColor(kDust);
    dust.SetEndColor(kPaleDust);
    Root(root, 0.8f);
}

void BuildBurst(Engine::SceneObject& root) {
    Engine::ParticleSystem& sparks = AddBurst(root, 28, 0.45f);
    sparks.SetStartSpeed(7.f);
    sparks.SetSpread(180.f);
    sparks.SetGravity({0.f, -9.8f, 0.f});
    sparks.SetDrag(1.f);
    sparks.SetStartSize(0.2f);
    sparks.SetEndSize(0.03f);
    sparks.SetStartColor(kSpark);
    sparks.SetEndColor(kEmber);
    Root(root, 0.6f);
}

void BuildLandingPuff(Engine::SceneObject& root) {
    // Nearly flat, out of a ring round the wheels.
    Engine::ParticleSystem& ring = AddBurst(root, 24, 0.75f);
    ring.SetStartRadius(0.6f);
    ring.SetStartSpeed(3.5f);
    ring.SetSpread(85.f);
    ring.SetGravity({0.f, -1.f, 0.f});
    ring.SetDrag(3.f);
    ring.SetStartSize(0.45f);
    ring.SetEndSize(0.05f);
    ring.SetStartColor(kDust);
    ring.SetEndColor(kPaleDust);
    Root(root, 1.f);
}

void BuildWinFlash(Engine::SceneObject& root) {
    Engine::ParticleSystem& shower = AddBurst(root, 60, 1.2f);
    shower.SetStartSpeed(6.f);
    shower.SetSpread(180.f);
    shower.SetGravity({0.f, -4.f, 0.f});
    shower.SetDrag(0.8f);
    shower.SetStartSize(0.25f);
    shower.SetEndSize(0.05f);
    shower.SetStartColor(kGold);
    shower.SetEndColor(kDeepGold);
    // One big block that shrinks away fast: the flash.
    Engine::SceneObject& flashObject = root.world().CreateObject("Flash", &root.transform());
    // The flash needs an object of its own because the root already carries the shower's system,
    // with another count and lifetime.
    Engine::ParticleSystem& flash = AddBurst(flashObject, 1, 0.3f);
    flash.SetStartSize(2.4f);
    flash.SetEndSize(0.f);
    flash.SetStartColor(kFlash);
    flash.SetEndColor(kGold);
    // Timed by the shower's 1.2 s, the longer of the two systems; the flash is over after 0.3 s.
    Root(root, 1.5f);
}

}  // namespace

void RegisterEffectTemplates(Engine::World& world) {
    world.templates().Register(kDustEffect, BuildDust);
    world.templates().Register(kBurstEffect, BuildBurst);
    world.templates().Register(kLandingPuffEffect, BuildLandingPuff);
    world.templates().Register(kWinFlashEffect, BuildWinFlash);
}

}  // namespace Content
