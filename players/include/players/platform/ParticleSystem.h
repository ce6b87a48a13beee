#pragma once

#include <vector>

#include "engine/Component.h"

namespace Engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// The state of a particle effect without drawing it: whether it plays and emits, and how many
// particles are alive. A window may draw from this later.
class ParticleSystem : public Component {
public:
    // Seconds of one emission cycle.
    float duration() const { return duration_; }
    void SetDuration(float seconds) { duration_ = seconds > 0.f ? seconds : duration_; }
    bool looping() const { return looping_; }
    void SetLooping(bool value) { looping_ = value; }
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool value) { playOnAwake_ = value; }
    float startLifetime() const { return startLifetime_; }
    void SetStartLifetime(float seconds) { startLifetime_ = seconds > 0.f ? seconds : 0.f; }
    // Particles per second while emitting.
    float emissionRate() const { return emissionRate_; }
    void SetEmissionRate(float perSecond) { emissionRate_ = perSecond > 0.f ? perSecond : 0.f; }
    // Emitted at once at the start of each cycle.
    int burstCount() const { return burstCount_; }
    void SetBurstCount(int count) { burstCount_ = count > 0 ? count : 0; }
    int maxParticles() const { return maxParticles_; }
    void SetMaxParticles(int count) { maxParticles_ = count > 0 ? count : 0; }

    // Playing lasts while it emits or particles are alive.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isStopped() const { return !playing_; }
    int particleCount() const { return static_cast<int>(lifetimes_.size()); }
    // Seconds into the current cycle.
    float time() const { return time_; }

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Advances by `seconds` as a frame would.
    void Simulate(float seconds);

    void OnEnable() override;
    void OnFrame() override;

private:
    template <class F>
    void ForChildren(F&& call);
    void Emit(int count);

    float duration_ = 5.f;
    bool looping_ = true;
    bool playOnAwake_ = true;
    float startLifetime_ = 5.f;
    float emissionRate_ = 10.f;
    int burstCount_ = 0;
    int maxParticles_ = 1000;

    bool playing_ = false;
    bool emitting_ = false;
    float time_ = 0.f;
    float pending_ = 0.f;
    // Remaining life of each particle.
    std::vector<float> lifetimes_;
};

}  // namespace Engine
