#pragma once

#include <limits>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "physics/PhysicsListener.h"
#include "presentation/haptics/HapticFeedbackManager.h"

namespace UniHapticFeedback {

// Vibrates when its physics object starts touching something, by the speed of the impact.
class CollisionHapticFeedback : public Engine::Component, public Engine::PhysicsListener {
public:
    struct FeedbackTypeByVelocity {
        EHapticFeedbackType feedbackType = EHapticFeedbackType::Light;
        float minVelocity = 0.f;
        float maxVelocity = std::numeric_limits<float>::infinity();
        bool IsInRange(float velocity) const {
            return minVelocity <= velocity && velocity < maxVelocity;
        }
    };

    // Scene data.
    bool active = true;
    // Only the first entry whose range holds the impact speed is tried.
    std::vector<FeedbackTypeByVelocity> feedbackTypesByVelocity{FeedbackTypeByVelocity{}};
    // With excludeTag the listed tags are left out (none listed: everything counts); without it
    // only they count.
    bool excludeTag = false;
    std::vector<std::string> tags;
    float minDurationBetweenTrigger = 0.f;
    bool debug_logTriggerFeedback = false;

    // The last impact's speed.
    float debug_collisionVelocity = 0.f;
    bool canTrigger = true;
    float remaingTimeBeforeCanTriggerAgain = 0.f;

    void OnCollisionEnter(const Engine::Collision& collision) override;
    void OnFrame() override;

private:
    bool TagMatches(const Engine::Collision& collision) const;
    void TryTriggerFeedback(EHapticFeedbackType type);
};

// Plays `feedbackType` once `waitTime` seconds have passed, then every `loopWaitTime` seconds
// with loopCheck, or once and removes itself without.
class HapticPlayTime : public Engine::Component {
public:
    bool loopCheck = true;
    float waitTime = 1.f;
    float loopWaitTime = 0.f;
    EHapticFeedbackType feedbackType = EHapticFeedbackType::SelectionChange;
    float loopTime = 0.f;
    float timer = 0.f;

    void OnFrame() override;
};

}  // namespace UniHapticFeedback
