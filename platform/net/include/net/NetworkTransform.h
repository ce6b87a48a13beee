#pragma once

#include <cstdint>
#include <deque>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Transform.h"
#include "engine/Vector.h"

namespace Net {

class NetworkObject;

// Replicates a transform's world pose from the client that controls the networked object to the
// others. The controller's client samples it at the client's pose rate (unreliable); the others
// buffer the samples by server time and show the pose `interpolationDelayMs` in the past,
// interpolating between samples and extrapolating briefly from the last velocity. Disabling the
// component switches both sides off.
class NetworkTransform : public Engine::Component {
public:
    // The transform moved on other clients (default: this object's own).
    void SetTarget(Engine::Transform* target) { target_ = target; }
    Engine::Transform& target() const;

    int interpolationDelayMs = 100;
    // How far past the newest sample the pose may be extrapolated.
    int maxExtrapolationMs = 150;

    NetworkObject* view() const { return view_.get(); }
    // Samples waiting to be shown (other clients only).
    std::size_t bufferedSamples() const { return samples_.size(); }

    void OnFrame() override;
    void OnDisable() override;

private:
    friend class Client;
    struct Sample {
        std::int32_t serverTime;
        Engine::Vector3 position;
        Engine::Quaternion rotation;
        Engine::Vector3 velocity;
    };
    // Called by the client.
    void PushSample(std::int32_t serverTime, const Engine::Vector3& position,
                    const Engine::Quaternion& rotation, const Engine::Vector3& velocity);
    // The pose to send and the velocity since the last call.
    void Capture(std::int64_t nowMs, Engine::Vector3& position, Engine::Quaternion& rotation,
                 Engine::Vector3& velocity);

    Engine::Ref<Engine::Transform> target_;
    Engine::Ref<NetworkObject> view_;
    std::uint8_t index_ = 0;
    std::deque<Sample> samples_;
    bool hasLastSent_ = false;
    Engine::Vector3 lastSentPosition_;
    std::int64_t lastSentMs_ = 0;
    Engine::Vector3 lastVelocity_;
};

}  // namespace Net
