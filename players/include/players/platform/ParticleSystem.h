#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Vector.h"

namespace Engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// One particle, in world space so that it stays where it was emitted when the emitter moves.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float life = 0.f;
    float startLife = 0.f;
    // 0 when emitted, 1 when it dies.
    float age() const { return startLife > 0.f ? 1.f - life / startLife : 1.f; }
};

// The state of a particle effect: whether it plays and emits, and where its alive particles are.
// A ParticleRenderer on the same object draws them; headless the state is the same.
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

    // Metres per second at emission, along the emitter's up axis tilted by up to `spread`
    // degrees (180 sends them every way).
    float startSpeed() const { return startSpeed_; }
    void SetStartSpeed(float speed) { startSpeed_ = speed; }
    float spread() const { return spread_; }
    void SetSpread(float degrees) {
        spread_ = degrees < 0.f ? 0.f : (degrees > 180.f ? 180.f : degrees);
    }
    // Emitted particles lie on a horizontal circle of this radius around the emitter.
    float startRadius() const { return startRadius_; }
    void SetStartRadius(float radius) { startRadius_ = radius > 0.f ? radius : 0.f; }
    // World acceleration, e.g. (0, -9.8, 0).
    const Vector3& gravity() const { return gravity_; }
    void SetGravity(const Vector3& value) { gravity_ = value; }
    // Fraction of the velocity lost per second.
    float drag() const { return drag_; }
    void SetDrag(float perSecond) { drag_ = perSecond > 0.f ? perSecond : 0.f; }
    float startSize() const { return startSize_; }
    void SetStartSize(float size) { startSize_ = size > 0.f ? size : 0.f; }
    float endSize() const { return endSize_; }
    void SetEndSize(float size) { endSize_ = size > 0.f ? size : 0.f; }
    const Color& startColor() const { return startColor_; }
    void SetStartColor(const Color& color) { startColor_ = color; }
    // What a particle fades to as it dies.
    const Color& endColor() const { return endColor_; }
    void SetEndColor(const Color& color) { endColor_ = color; }
    float SizeOf(const Particle& particle) const;
    Color ColorOf(const Particle& particle) const;
    const std::vector<Particle>& particles() const { return particles_; }
    // Bumped whenever the particles change, so a drawer knows when to rebuild.
    std::uint64_t version() const { return version_; }

    // Emits now, on top of the rate and bursts.
    void Emit(int count);

    // Playing lasts while it emits or particles are alive.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isStopped() const { return !playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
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
    void Changed() { ++version_; }

    float duration_ = 5.f;
    bool looping_ = true;
    bool playOnAwake_ = true;
    float startLifetime_ = 5.f;
    float emissionRate_ = 10.f;
    int burstCount_ = 0;
    int maxParticles_ = 1000;
    float startSpeed_ = 0.f;
    float spread_ = 0.f;
    float startRadius_ = 0.f;
    Vector3 gravity_;
    float drag_ = 0.f;
    float startSize_ = 0.2f;
    float endSize_ = 0.2f;
    Color startColor_ = Color::white();
    Color endColor_ = Color::white();

    bool playing_ = false;
    bool emitting_ = false;
    float time_ = 0.f;
    float pending_ = 0.f;
    std::vector<Particle> particles_;
    std::uint64_t version_ = 0;
    // Fixed seed: the same effect looks the same every run.
    std::minstd_rand random_{17u};
};

}  // namespace Engine
