/*
 * Triggers haptic feedback from collisions and from elapsed time. CollisionHapticFeedback filters
 * a collision by tag, maps its speed to a feedback type and then holds back further triggers
 * during a cooldown that OnFrame counts down. HapticPlayTime needs no collision: it fires after a
 * wait, once or repeatedly.
 */
#include "presentation/haptics/CollisionHapticFeedback.h"

#include <algorithm>

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"

namespace UniHapticFeedback {

bool CollisionHapticFeedback::TagMatches(const Engine::Collision& collision) const {
    const auto listed = [this](const Engine::SceneObject* object) {
        return object != nullptr &&
               std::find(tags.begin(), tags.end(), object->tag()) != tags.end();
    };
    const Engine::Collider* collider = collision.collider.get();
    const Engine::Rigidbody* body = collision.rigidbody.get();
    // Collider and rigidbody can sit on different objects; a listed tag on either is enough.
    return listed(collider != nullptr ? &collider->sceneObject() : nullptr) ||
           listed(body != nullptr ? &body->sceneObject() : nullptr);
}

void CollisionHapticFeedback::OnCollisionEnter(const Engine::Collision& collision) {
    if (!active) {
        return;
    }
    // One test serves both modes: normally a collision without a listed tag is dropped, with
    // excludeTag one that has it. An empty list therefore blocks everything in the first mode and
    // nothing in the second.
    if (TagMatches(collision) == excludeTag) {
        return;
    }
    const float velocity = collision.relativeVelocity.Magnitude();
    debug_collisionVelocity = velocity;
    // The first range that contains the velocity wins, so order matters where ranges overlap; a
    // velocity outside them all triggers nothing.
    for (const FeedbackTypeByVelocity& entry : feedbackTypesByVelocity) {
        if (entry.IsInRange(velocity)) {
            TryTriggerFeedback(entry.feedbackType);
            return;
        }
    }
}

void CollisionHapticFeedback::TryTriggerFeedback(EHapticFeedbackType type) {
    if (!canTrigger) {
        return;
    }
    if (debug_logTriggerFeedback) {
        GameKit::Logger::Log(
            this, std::string("CollisionHapticFeedback : TryTriggerFeedback : ") + ToString(type));
    }
    HapticFeedbackManager::TriggerHapticFeedback(type);
    // With a duration of 0 there is no cooldown, and canTrigger stays true.
    if (minDurationBetweenTrigger > 0.f) {
        canTrigger = false;
        remaingTimeBeforeCanTriggerAgain = minDurationBetweenTrigger;
    }
}

void CollisionHapticFeedback::OnFrame() {
    if (canTrigger) {
        return;
    }
    remaingTimeBeforeCanTriggerAgain -= Engine::Time::deltaTime();
    if (remaingTimeBeforeCanTriggerAgain <= 0.f) {
        canTrigger = true;
    }
}

void HapticPlayTime::OnFrame() {
    const float delta = Engine::Time::deltaTime();
    loopTime -= delta;
    timer += delta;
    // waitTime delays the first trigger and loopWaitTime spaces the later ones: with 1 s and 0.5
    // s, and loopTime starting at 0, they come at about 1, 1.5 and 2 s.
    if (timer >= waitTime && loopTime <= 0.f) {
        HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
        loopTime = loopWaitTime;
        if (!loopCheck) {
            Engine::Destroy(this);
        }
    }
}

}  // namespace UniHapticFeedback
