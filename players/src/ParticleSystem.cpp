/*
 * Simulates particles in world space, so those already emitted do not move with the object. Each
 * frame Simulate ages and moves the live ones, drops the expired, then emits new ones by rate and
 * by burst. emitting_ means new particles may still come, while playing_ means there is something
 * left to simulate, so a stopped system runs on until its last particle expires. Changes to the
 * particle list are followed by Changed.
 */
#include "players/platform/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Quaternion.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace Engine {

template <class F>
void ParticleSystem::ForChildren(F&& call) {
    for (ParticleSystem* child : sceneObject().GetComponentsInChildren<ParticleSystem>(true)) {
        // The search can return this system too, and calling it again would recurse. Callers pass
        // false to the children because the search already covers deeper descendants.
        if (child != this) {
            call(*child);
        }
    }
}

void ParticleSystem::Emit(int count) {
    if (count <= 0 || startLifetime_ <= 0.f) {
        return;
    }
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const Vector3 origin = transform().position();
    const Quaternion rotation = transform().rotation();
    constexpr float kTau = 2.f * std::numbers::pi_v<float>;
    // spread_ is the angle in degrees from the axis to the cone's edge: 0 sends everything
    // straight up, 90 covers a half sphere.
    const float cosSpread = std::cos(spread_ * std::numbers::pi_v<float> / 180.f);
    for (int i = 0; i < count && particleCount() < maxParticles_; ++i) {
        // Uniform over the cone's cap, around the local up axis.
        const float cosTilt = 1.f - unit(random_) * (1.f - cosSpread);
        // Rounding can push the difference slightly below zero, where the square root would give
        // NaN.
        const float sinTilt = std::sqrt(std::max(0.f, 1.f - cosTilt * cosTilt));
        const float turn = unit(random_) * kTau;
        const Vector3 direction{sinTilt * std::cos(turn), cosTilt, sinTilt * std::sin(turn)};
        const float around = unit(random_) * kTau;
        // Particles start on the rim of a circle around the local up axis, not across its area.
        const Vector3 offset{startRadius_ * std::cos(around), 0.f, startRadius_ * std::sin(around)};
        Particle particle;
        particle.position = origin + rotation * offset;
        particle.velocity = rotation * direction * startSpeed_;
        particle.life = particle.startLife = startLifetime_;
        particles_.push_back(particle);
    }
    Changed();
}

float ParticleSystem::SizeOf(const Particle& particle) const {
    const float t = particle.age();
    // Linear from start to end: sizes 2 and 0 at t = 0.25 give 1.5.
    return startSize_ + (endSize_ - startSize_) * t;
}

Color ParticleSystem::ColorOf(const Particle& particle) const {
    return Color::Lerp(startColor_, endColor_, particle.age());
}

void ParticleSystem::Play(bool withChildren) {
    // Calling Play while already emitting restarts nothing and adds no second burst, though the
    // children are still told to play.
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
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear && !particles_.empty()) {
        particles_.clear();
        Changed();
    }
    playing_ = !particles_.empty();
    if (withChildren) {
        ForChildren([behavior](ParticleSystem& child) { child.Stop(false, behavior); });
    }
}

void ParticleSystem::Clear(bool withChildren) {
    if (!particles_.empty()) {
        particles_.clear();
        Changed();
    }
    // Clearing does not stop emission, so an emitting system goes on with new particles.
    playing_ = emitting_;
    if (withChildren) {
        ForChildren([](ParticleSystem& child) { child.Clear(false); });
    }
}

void ParticleSystem::Simulate(float seconds) {
    if (!playing_ || seconds <= 0.f) {
        return;
    }
    const bool hadParticles = !particles_.empty();
    // The clamp stops strong drag from reversing motion on a long step: drag 2 over 0.6 seconds
    // would give -0.2 and becomes 0.
    const float keep = std::max(0.f, 1.f - drag_ * seconds);
    for (Particle& particle : particles_) {
        particle.life -= seconds;
        particle.velocity = (particle.velocity + gravity_ * seconds) * keep;
        particle.position = particle.position + particle.velocity * seconds;
    }
    std::erase_if(particles_, [](const Particle& particle) { return particle.life <= 0.f; });
    // Uses the state from before the removal, so losing the last particle also counts as a change.
    if (hadParticles) {
        Changed();
    }
    if (emitting_) {
        // Carries the fraction over between steps. At rate 10 and steps of 0.25 seconds, the first
        // gives 2.5 and emits 2, and the next reaches 3.0 and emits 3.
        pending_ += emissionRate_ * seconds;
        const int whole = static_cast<int>(pending_);
        pending_ -= static_cast<float>(whole);
        Emit(whole);
        time_ += seconds;
        if (time_ >= duration_) {
            if (looping_) {
                // Subtracting keeps the overshoot, so loops do not drift: with a duration of 2, a
                // time of 2.5 continues from 0.5.
                time_ -= duration_;
                Emit(burstCount_);
            } else {
                time_ = duration_;
                emitting_ = false;
            }
        }
    }
    playing_ = emitting_ || !particles_.empty();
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
