/*
 * Spawns effects from the world's object pool and sends them back after a delay. Play returns the
 * pooled object, and the root component on such an object runs the timer and clears its particles
 * when it is despawned.
 */
#include "players/Effect.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace GameKit {

Engine::SceneObject* Effect::Play(const Effect* effect, const Engine::Vector3& position,
                                  const Engine::Quaternion& rotation) {
    // Without an effect, a template name, a world or a known template nothing is spawned, so
    // callers must expect null.
    if (effect == nullptr || effect->_effectTemplate.empty()) {
        return nullptr;
    }
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr || !world->templates().Contains(effect->_effectTemplate)) {
        return nullptr;
    }
    return Engine::ObjectPool::Of(*world).Spawn(effect->_effectTemplate, position, rotation);
}

void EffectRootPoolable::OnCreate() {
    _particles.clear();
    for (Engine::ParticleSystem* particles :
         sceneObject().GetComponentsInChildren<Engine::ParticleSystem>(true)) {
        _particles.emplace_back(particles);
    }
}

void EffectRootPoolable::OnSpawned() {
    // A timer left from an earlier use would despawn the object too early. With a delay of zero or
    // less none is started, and the object stays until something else despawns it.
    StopRoutine(_despawnRoutine);
    if (_despawnDelay > 0.f) {
        _despawnRoutine = StartRoutine(C_Despawn(_despawnDelay));
    }
}

void EffectRootPoolable::OnDespawned() {
    // The object may have been despawned by another caller before its timer ran out.
    StopRoutine(_despawnRoutine);
    for (const auto& ref : _particles) {
        if (Engine::ParticleSystem* particles = ref.get()) {
            particles->Stop(true, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
        }
    }
}

Engine::Routine EffectRootPoolable::C_Despawn(float delay) {
    co_await Engine::WaitSeconds{delay};
    if (Engine::ObjectPool* pool = Engine::ObjectPool::Find(world())) {
        pool->Despawn(sceneObject());
    }
}

}  // namespace GameKit
