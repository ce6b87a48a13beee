/*
 * Triggers haptic feedback for the local player only. While enabled, it listens to static events
 * for explosion contacts, deaths and falls in practice, and each physics step adds feedback for
 * speed on the ground. Handlers look up the stored references when an event arrives, so these can
 * be set or replaced after enabling; an empty one means no feedback.
 */
#include "players/volteka/PlayerHaptics.h"

#include <cmath>

#include "players/ContactExplosion.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerMotor.h"
#include "players/volteka/PlayerControllerVolteka.h"

using UniHapticFeedback::HapticFeedbackManager;

void PlayerHaptics::SetPlayerController(GameKit::NetworkPlayerController* controller) {
    _playerController = Engine::Ref<GameKit::NetworkPlayerController>(controller);
}

void PlayerHaptics::SetContactExplosion(ContactExplosion* explosion) {
    _contactExplosion = Engine::Ref<ContactExplosion>(explosion);
}

bool PlayerHaptics::IsLocalPlayer() const {
    const GameKit::NetworkPlayerController* controller = _playerController.get();
    return controller != nullptr && controller->IsLocalPlayer();
}

void PlayerHaptics::OnEnable() {
    _contact = Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&>(
        ContactExplosion::onContact, [this](Engine::Rigidbody& a, Engine::Rigidbody& b) {
            const ContactExplosion* own = _contactExplosion.get();
            const Engine::Rigidbody* body = own != nullptr ? own->attachedRigidbody() : nullptr;
            // The event is not tied to one explosion, so one of the two bodies must be this
            // player's, in either order.
            if (body != nullptr && (body == &a || body == &b) && IsLocalPlayer()) {
                HapticFeedbackManager::TriggerHapticFeedback(_contactExplosionType);
            }
        });
    _dead = Engine::ScopedConnection<GameKit::PlayerController&>(
        GameKit::PlayerController::onPlayerDead, [this](GameKit::PlayerController& dead) {
            // Other players' deaths raise the same event; comparing addresses leaves them out.
            if (&dead == _playerController.get() && IsLocalPlayer()) {
                HapticFeedbackManager::TriggerHapticFeedback(_fallType);
            }
        });
    _practiceFall = Engine::ScopedConnection<PlayerControllerVolteka&>(
        PlayerControllerVolteka::onPlayerDeadWhilePracticing,
        [this](PlayerControllerVolteka& fallen) {
            if (&fallen == _playerController.get() && IsLocalPlayer()) {
                HapticFeedbackManager::TriggerHapticFeedback(_fallType);
            }
        });
}

void PlayerHaptics::OnDisable() {
    _contact.Disconnect();
    _dead.Disconnect();
    _practiceFall.Disconnect();
}

void PlayerHaptics::OnPhysicsStep() {
    if (!IsLocalPlayer()) {
        return;
    }
    // IsLocalPlayer has already ruled out a null controller.
    const GameKit::PlayerMotor* motor = _playerController->motor();
    if (motor == nullptr || !motor->enabled() || motor->isOnGround() != true) {
        return;
    }
    // The sign is dropped and the limit itself excluded: with a threshold of 2, -3 triggers and 2
    // does not. It triggers again on every step above it.
    if (std::fabs(motor->localVelocity().x) > _velocityThreshold) {
        HapticFeedbackManager::TriggerHapticFeedback(_velocityType);
    }
}
