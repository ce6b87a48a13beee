#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Routine.h"
#include "engine/Vector.h"
#include "players/platform/ObjectPool.h"
#include "players/platform/ParticleSystem.h"

namespace Engine {
class SceneObject;
}

namespace GameKit {

// A visual effect named by its template; instances come from the world's object pool.
class Effect {
public:
    Effect() = default;
    explicit Effect(std::string effectTemplate) : _effectTemplate(std::move(effectTemplate)) {}

    const std::string& effectTemplate() const { return _effectTemplate; }
    void SetEffectTemplate(std::string name) { _effectTemplate = std::move(name); }

    // An instance at the pose, without a parent; none without an effect or a known template.
    static Engine::SceneObject* Play(const Effect* effect, const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation);

private:
    std::string _effectTemplate;
};

// On the root of an effect template: goes back to the pool by itself after a delay, and leaves
// no particles behind when it does.
class EffectRootPoolable : public Engine::Component, public Engine::IPoolable {
public:
    float despawnDelay() const { return _despawnDelay; }
    void SetDespawnDelay(float seconds) { _despawnDelay = seconds; }
    const std::vector<Engine::Ref<Engine::ParticleSystem>>& particles() const { return _particles; }

    void OnCreate() override;
    void OnSpawned() override;
    void OnDespawned() override;

private:
    Engine::Routine C_Despawn(float delay);

    float _despawnDelay = 2.f;
    std::vector<Engine::Ref<Engine::ParticleSystem>> _particles;
    Engine::RoutineHandle _despawnRoutine;
};

}  // namespace GameKit
