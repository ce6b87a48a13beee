#include "players/platform/ParticleSystem.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace Engine {

template <class F>
void ParticleSystem::ForChildren(F&& call) {
    for (ParticleSystem* child : sceneObject().GetComponentsInChildren<ParticleSystem>(true)) {
        if (child != this) {
            call(*child);
        }
    }
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && particleCount() < maxParticles_; ++i) {
        lifetimes_.push_back(startLifetime_);
    }
}

void ParticleSystem::Play(bool withChildren) {
    if (!emitting_) {
        playing_ = true;
        emitting_ = true;
        time_ = 0.f;
        pending_ = 0.f;
        Emit(burstCount_);
    }
    if (withChildren) {
        ForChildren([](ParticleSystem& child) { child.Play(false); });
    }
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    emitting_ = false;
    pending_ = 0.f;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
        lifetimes_.clear();
    }
    playing_ = !lifetimes_.empty();
    if (withChildren) {
        ForChildren([behavior](ParticleSystem& child) { child.Stop(false, behavior); });
    }
}

void ParticleSystem::Clear(bool withChildren) {
    lifetimes_.clear();
    playing_ = emitting_;
    if (withChildren) {
        ForChildren([](ParticleSystem& child) { child.Clear(false); });
    }
}

void ParticleSystem::Simulate(float seconds) {
    if (!playing_ || seconds <= 0.f) {
        return;
    }
    for (float& life : lifetimes_) {
        life -= seconds;
    }
    std::erase_if(lifetimes_, [](float life) { return life <= 0.f; });
    if (emitting_) {
        pending_ += emissionRate_ * seconds;
        const int whole = static_cast<int>(pending_);
        pending_ -= static_cast<float>(whole);
        Emit(whole);
        time_ += seconds;
        if (time_ >= duration_) {
            if (looping_) {
                time_ -= duration_;
                Emit(burstCount_);
            } else {
                time_ = duration_;
                emitting_ = false;
            }
        }
    }
    playing_ = emitting_ || !lifetimes_.empty();
}

void ParticleSystem::OnEnable() {
    if (playOnAwake_) {
        Play(false);
    }
}

void ParticleSystem::OnFrame() {
    Simulate(Time::deltaTime());
}

}  // namespace Engine
