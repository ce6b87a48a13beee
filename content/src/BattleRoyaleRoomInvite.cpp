#include "BattleRoyaleRoomInvite.h"

#include <string>

#include "MatchUi.h"
#include "PolledTextToken.h"
#include "ShareSheet.h"
#include "gameplay/links/ActivateOnlineInviteSent.h"
#include "network/NetworkButtons.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"

namespace Content::BattleRoyaleRoomInvite {

namespace {

using Engine::UI::TextAlignment;
using namespace Content::MatchUi;

// Online, the room's name: what a friend types to join it. Nothing offline.
std::string RoomName() {
    const Net::Client* client = GameKit::NetworkClient::Current();
    const Net::Room* room = client != nullptr && !GameKit::NetworkManager::OfflineMode()
                                ? client->currentRoom()
                                : nullptr;
    return room != nullptr ? room->name() : std::string();
}

}  // namespace

Engine::UI::Button& AddCreatePrivateButton(Engine::World& world, Engine::Transform& parent,
                                           const char* name, Engine::Vector2 anchorMin,
                                           Engine::Vector2 anchorMax) {
    auto& button = AddButton(world, parent, name, anchorMin, anchorMax, "Button_CreatePrivate");
    // The mode's own room: the network manager creates it with this scene's mode published.
    button.sceneObject().AddComponent<GameKit::NetworkPlayOnlineCreatePrivateButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&button));
    return button;
}

void AddRoomLines(Engine::World& world, Engine::Transform& hudRoot,
                  Engine::Transform& waitingScreen) {
    auto& roomName =
        waitingScreen.sceneObject().AddComponent<PolledTextToken>([] { return RoomName(); });
    AddFormatted(world, waitingScreen, "RoomName", {0.02f, 0.02f}, {0.6f, 0.08f}, 24,
                 TextAlignment::LowerLeft, "Room_Name",
                 {Engine::Ref<GameKit::TextToken>(&roomName)});
    auto& inviteSent = AddLabel(world, waitingScreen, "Room_InviteSent", {0.02f, 0.08f},
                                {0.6f, 0.13f}, 24, TextAlignment::LowerLeft, "Room_InviteSent");
    inviteSent.SetRaycastTarget(false);
    // On the HUD, not the screen: the share may close before the room's waiting begins.
    world.CreateObject("InviteSent activator", &hudRoot)
        .AddComponent<ActivateOnlineInviteSent>()
        .SetRoot(&inviteSent.sceneObject());
    // The screen is up only while the room waits for its players.
    ShareSheet::AddInviteButton(world, waitingScreen, [] { return true; });
}

}  // namespace Content::BattleRoyaleRoomInvite
