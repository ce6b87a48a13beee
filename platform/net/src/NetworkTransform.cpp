/*
 * Smooths the motion of objects controlled elsewhere. PushSample() files received poses by server
 * time, and OnFrame() shows the object as it was interpolationDelayMs ago, blending the two
 * samples around that moment. For the sending side, Capture() reads the pose and derives a
 * velocity from the previous capture.
 */
#include "net/NetworkTransform.h"

#include <algorithm>
#include <iterator>

#include "net/Client.h"
#include "net/NetworkObject.h"

namespace Net {

namespace {
constexpr std::size_t kMaxSamples = 32;
}

Engine::Transform& NetworkTransform::target() const {
    Engine::Transform* t = target_.get();
    return t != nullptr ? *t : transform();
}

void NetworkTransform::PushSample(std::int32_t serverTime, const Engine::Vector3& position,
                                  const Engine::Quaternion& rotation,
                                  const Engine::Vector3& velocity) {
    if (!isActiveAndEnabled()) {
        return;
    }
    // Unreliable samples may arrive late: keep the buffer ordered, drop stale duplicates.
    auto it = samples_.end();
    // Subtracting as unsigned and reading the result as signed keeps the order when the timestamp
    // wraps: 0x80000005 minus 0x7FFFFFFB is 10, so the first counts as later.
    while (it != samples_.begin() &&
           static_cast<std::int32_t>(static_cast<std::uint32_t>(std::prev(it)->serverTime) -
                                     static_cast<std::uint32_t>(serverTime)) > 0) {
        --it;
    }
    if (it != samples_.begin() && std::prev(it)->serverTime == serverTime) {
        return;
    }
    samples_.insert(
        it, Sample{serverTime, position, Engine::Quaternion::Normalize(rotation), velocity});
    // The oldest sample goes first, so one that arrives late enough to land at the front of a full
    // buffer is itself dropped.
    while (samples_.size() > kMaxSamples) {
        samples_.pop_front();
    }
}

void NetworkTransform::Capture(std::int64_t nowMs, Engine::Vector3& position,
                               Engine::Quaternion& rotation, Engine::Vector3& velocity) {
    Engine::Transform& t = target();
    position = t.position();
    rotation = t.rotation();
    // A first capture, or a clock that has not advanced, gives zero velocity and avoids a division
    // by zero. Moving 2 units in 100 ms gives 20 units per second.
    if (hasLastSent_ && nowMs > lastSentMs_) {
        const float dt = static_cast<float>(nowMs - lastSentMs_) / 1000.f;
        lastVelocity_ = (position - lastSentPosition_) / dt;
    } else {
        lastVelocity_ = Engine::Vector3::zero();
    }
    velocity = lastVelocity_;
    hasLastSent_ = true;
    lastSentPosition_ = position;
    lastSentMs_ = nowMs;
}

void NetworkTransform::OnDisable() {
    samples_.clear();
    // The first capture after enabling again then reports no velocity instead of one averaged over
    // the pause.
    hasLastSent_ = false;
}

void NetworkTransform::OnFrame() {
    NetworkObject* v = view_.get();
    if (v == nullptr || samples_.empty() || v->isMine()) {
        return;
    }
    Client* c = v->client();
    if (c == nullptr) {
        return;
    }
    const std::int32_t renderTime = c->ServerTimestamp() - interpolationDelayMs;
    auto elapsed = [](std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) -
                                         static_cast<std::uint32_t>(from));
    };
    Engine::Transform& t = target();
    // Samples older than the one just before the render time are done with.
    while (samples_.size() >= 2 && elapsed(samples_[1].serverTime, renderTime) >= 0) {
        samples_.pop_front();
    }
    const Sample& a = samples_.front();
    Engine::Vector3 position;
    Engine::Quaternion rotation;
    if (samples_.size() >= 2 && elapsed(a.serverTime, renderTime) >= 0) {
        const Sample& b = samples_[1];
        const float span = static_cast<float>(elapsed(a.serverTime, b.serverTime));
        // With samples at 1000 and 1100 and a render time of 1025, f is 0.25.
        const float f =
            span > 0 ? static_cast<float>(elapsed(a.serverTime, renderTime)) / span : 1.f;
        position = Engine::Vector3::Lerp(a.position, b.position, f);
        rotation = Engine::Quaternion::Slerp(a.rotation, b.rotation, f);
    } else if (elapsed(a.serverTime, renderTime) > 0) {
        // Past the newest sample: carry on along its velocity for a short while.
        const int ahead = std::min(elapsed(a.serverTime, renderTime), maxExtrapolationMs);
        // Once ahead reaches its cap the pose stands still until a newer sample comes.
        position = a.position + a.velocity * (static_cast<float>(ahead) / 1000.f);
        rotation = a.rotation;
    } else {
        // The render time has not passed the first sample yet, so its pose is held.
        position = a.position;
        rotation = a.rotation;
    }
    t.SetPositionAndRotation(position, rotation);
}

}  // namespace Net
