/*
 * Keeps the reference to the player controller that Initialize hands to a brain.
 */
#include "players/PlayerBrain.h"

#include "players/PlayerController.h"

namespace GameKit {

void PlayerBrain::Initialize(PlayerController& controller) {
    _controller = &controller;
}

PlayerController* PlayerBrain::controller() const {
    return _controller.get();
}

}  // namespace GameKit
