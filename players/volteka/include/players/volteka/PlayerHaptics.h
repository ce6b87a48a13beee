#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "physics/Rigidbody.h"
#include "players/volteka/CarMotion.h"
#include "presentation/haptics/HapticFeedbackManager.h"

class ContactExplosion;
class PlayerControllerVolteka;

namespace GameKit {
class NetworkPlayerController;
class PlayerController;
}  // namespace GameKit

// The local player's car vibrates when it is bumped, while it drifts and when it falls out.
class PlayerHaptics : public Engine::Component {
public:
    using EHapticFeedbackType = UniHapticFeedback::EHapticFeedbackType;

    // Scene data.
    void SetPlayerController(GameKit::NetworkPlayerController* controller);
    void SetContactExplosion(ContactExplosion* explosion);
    float _velocityThreshold = CarMotion::kDriftSpeed;
    EHapticFeedbackType _velocityType = EHapticFeedbackType::SelectionChange;
    EHapticFeedbackType _contactExplosionType = EHapticFeedbackType::Heavy;
    // A fall into a hole or off the arena, in the match or in practice.
    EHapticFeedbackType _fallType = EHapticFeedbackType::Failure;

    void OnEnable() override;
    void OnDisable() override;
    void OnPhysicsStep() override;

private:
    bool IsLocalPlayer() const;

    Engine::Ref<GameKit::NetworkPlayerController> _playerController;
    Engine::Ref<ContactExplosion> _contactExplosion;
    Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&> _contact;
    Engine::ScopedConnection<GameKit::PlayerController&> _dead;
    Engine::ScopedConnection<PlayerControllerVolteka&> _practiceFall;
};
