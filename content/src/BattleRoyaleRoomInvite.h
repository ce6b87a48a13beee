#pragma once

#include "engine/Geometry.h"
#include "engine/World.h"
#include "ui/Button.h"

// Playing battle royale with friends from the window: a private room of this mode created from
// a screen the player leaves a match from, its invite shared in the share dialog, and the
// waiting screen naming the room and offering its invite again.
namespace Content::BattleRoyaleRoomInvite {

// "Create private room": the match is left for a private battle-royale room, whose link the
// share dialog then offers.
Engine::UI::Button& AddCreatePrivateButton(Engine::World& world, Engine::Transform& parent,
                                           const char* name, Engine::Vector2 anchorMin,
                                           Engine::Vector2 anchorMax);

// The waiting screen's lines for an online room: its name ("RoomName"), "Room_InviteSent" once
// the invite was shared, and "Room_Invite" to share it again.
void AddRoomLines(Engine::World& world, Engine::Transform& hudRoot,
                  Engine::Transform& waitingScreen);

}  // namespace Content::BattleRoyaleRoomInvite
