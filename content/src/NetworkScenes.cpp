/*
 * Builds the start and online scenes and turns the network callbacks into lines of text. Both
 * scenes get a camera, a Game and a NetworkCallbackLogger, but only the start scene creates the
 * managers and the cover, which the online scene expects to find alive. The logger's callbacks
 * format one line each and pass it to Record, which logs it and forwards it to the onRecord hook.
 * The logger also ties the cover to the manager: it chooses what a reboot shows and hides the
 * screen once a room is reached.
 */
#include "content/NetworkScenes.h"

#include <string>

#include "config/RemoteConfigVolteka.h"
#include "core/Logger.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "framework/FirstLoadTriggers.h"
#include "framework/Game.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "network/NetworkSettings.h"
#include "network/NetworkSimulation.h"
#include "render/Camera.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

namespace Content {

namespace {

using GameKit::NetworkManager;

// The cover draws over every screen of the game.
constexpr int kCoverSortOrder = 1000;

void CreateCamera(Engine::World& world) {
    Engine::SceneObject& camera = world.CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.transform().SetPosition(Engine::Vector3(0.f, 10.f, -10.f));
    camera.AddComponent<Engine::Camera>();
}

// Called by the start scene alone; a second call from the online scene would create a second set
// of managers next to the surviving one.
void CreatePersistentManagers(Engine::World& world) {
    Engine::SceneObject& network = world.CreateObject("NetworkManager");
    auto& manager = network.AddComponent<NetworkManager>();
    GameKit::NetworkSettings* settings =
        GameKit::NetworkSettings::Load(world, kNetworkSettingsAsset);
    GameKit::NetworkSettings::Verify(settings);
    manager.SetNetworkSettings(settings);

    world.CreateObject("NetworkSimulation").AddComponent<GameKit::NetworkSimulation>();

    // The cover lives on its own canvas under the loading screen, so it survives every load.
    Engine::SceneObject& loading = world.CreateObject("LoadingScreen");
    auto& screen = loading.AddComponent<GameKit::LoadingScreen>();
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "Cover", kCoverSortOrder);
    canvas.transform().SetParent(&loading.transform(), false);
    Engine::SceneObject& picture = world.CreateObject("Picture", &canvas.transform());
    picture.AddComponent<Engine::UI::UIRect>().Stretch();
    screen.SetRoot(&canvas);
    screen.SetRawImage(&picture.AddComponent<Engine::UI::RawImage>());

    world.CreateObject("RemoteConfig").AddComponent<RemoteConfigVolteka>();
}

void BuildStartScene(Engine::World& world) {
    // The managers come first, so the network manager already exists when the logger created below
    // looks for it in OnSingletonAwake.
    CreatePersistentManagers(world);
    CreateCamera(world);
    Engine::SceneObject& game = world.CreateObject("Game");
    game.AddComponent<GameFramework::Game>();
    game.AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
    world.CreateObject("GameplayManager").AddComponent<NetworkCallbackLogger>();
}

// Its backdrop canvas has sort order 0, so the cover at 1000 still draws over it.
void BuildOnlineScene(Engine::World& world) {
    CreateCamera(world);
    Engine::SceneObject& game = world.CreateObject("Game");
    game.AddComponent<GameFramework::Game>();
    game.AddComponent<GameFramework::CallFirstLoadGame_OnStart>();
    world.CreateObject("GameplayManager").AddComponent<NetworkCallbackLogger>();
    // The old screen stays visible as the online scene's backdrop while the room is joined.
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "Backdrop", 0);
    Engine::SceneObject& picture = world.CreateObject("Picture", &canvas.transform());
    picture.AddComponent<Engine::UI::UIRect>().Stretch();
    auto& grab = picture.AddComponent<LoadingScreenGrabImage>();
    grab.SetImage(&picture.AddComponent<Engine::UI::RawImage>());
    grab.SetAutoHide(false);
}

}  // namespace

void NetworkCallbackLogger::OnSingletonAwake() {
    NetworkGameplayManager::OnSingletonAwake();
    NetworkManager* manager = networkManager();
    // Without a manager there is nothing to subscribe to; the callbacks below still record their
    // lines.
    if (manager == nullptr) {
        return;
    }
    // Every play mode gets the screenshot. The function captures nothing, so it does not depend on
    // this logger staying alive.
    manager->onRebootGetLoadingScreenCommand = [](NetworkManager::PlayMode) {
        return std::optional(NetworkManager::LoadingScreenCommand::ShowScreenshot);
    };
    // The token is kept because OnSingletonDestroy needs it to remove exactly this subscription.
    stateToken_ = manager->onStateChange.Add([](NetworkManager::State state) {
        // The states in between leave the cover up; either kind of room takes it down, so a failed
        // online attempt that falls back offline uncovers the game too.
        if (state == NetworkManager::State::OfflineRoom ||
            state == NetworkManager::State::OnlineRoom) {
            GameKit::LoadingScreen::Hide();
        }
    });
}

void NetworkCallbackLogger::OnSingletonDestroy() {
    // The manager may already be gone when a world is torn down; then there is no event left to
    // unsubscribe from.
    if (NetworkManager* manager = networkManager()) {
        manager->onStateChange.Remove(stateToken_);
    }
    stateToken_ = 0;
    // The base class is closed last, the reverse of OnSingletonAwake, where it is opened first.
    NetworkGameplayManager::OnSingletonDestroy();
}

// The hook is optional: while onRecord is empty the line goes to the log alone. A listener gets
// exactly the text that was logged.
void NetworkCallbackLogger::Record(const std::string& line) {
    GameKit::Logger::Log(this, line);
    if (onRecord) {
        onRecord(line);
    }
}

void NetworkCallbackLogger::OnDisconnected(Net::DisconnectCause cause) {
    Record("OnDisconnected: " + std::string(Net::ToString(cause)));
}

// Code 5 with the message "full" is recorded as "OnCreateRoomFailed: 5 - full"; the two join
// failures below use the same form.
void NetworkCallbackLogger::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
    Record("OnCreateRoomFailed: " + std::to_string(code) + " - " + message);
}

void NetworkCallbackLogger::OnJoinedRoom() {
    // The client or its room can be null, and the line is then just "OnJoinedRoom". An offline
    // room with one player gives "OnJoinedRoom: 1 player(s), offline".
    const Net::Client* client = GameKit::NetworkClient::Of(world());
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    Record("OnJoinedRoom" + (room != nullptr
                                 ? ": " + std::to_string(room->playerCount()) + " player(s)" +
                                       (room->isOffline() ? ", offline" : "")
                                 : std::string()));
}

void NetworkCallbackLogger::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
    Record("OnJoinRoomFailed: " + std::to_string(code) + " - " + message);
}

void NetworkCallbackLogger::OnJoinRandomRoomFailed(std::int16_t code, const std::string& message) {
    Record("OnJoinRandomRoomFailed: " + std::to_string(code) + " - " + message);
}

void NetworkCallbackLogger::OnPlayerEntered(Net::RoomPlayer& player) {
    Record("OnPlayerEntered: " + player.ToString());
}

void NetworkCallbackLogger::OnPlayerLeft(Net::RoomPlayer& player) {
    Record("OnPlayerLeft: " + player.ToString());
}

void NetworkCallbackLogger::OnRoomPropertiesUpdated(const Net::PropertyTable& changed) {
    Record("OnRoomPropertiesUpdated: " + changed.ToString());
}

// The player comes first and then only the properties in `changed`, not the player's full table.
void NetworkCallbackLogger::OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                                      const Net::PropertyTable& changed) {
    Record("OnPlayerPropertiesUpdated: " + target.ToString() + " " + changed.ToString());
}

void NetworkCallbackLogger::OnMasterClientSwitched(Net::RoomPlayer& newMaster) {
    Record("OnMasterClientSwitched: " + newMaster.ToString());
}

void NetworkCallbackLogger::OnErrorInfo(const std::string& info) {
    Record("OnErrorInfo: " + info);
}

// Records the code and the sender but not the content: code 3 from sender 2 becomes "OnEvent: 3
// from #2".
void NetworkCallbackLogger::OnEvent(Net::ReceivedEvent& event) {
    Record("OnEvent: " + std::to_string(event.code) + " from #" + std::to_string(event.sender));
}

// Has to run before any other scene is registered, since the indices follow the order of
// registration. A wrong index is only logged; the scenes stay registered where they landed.
void RegisterNetworkScenes(Engine::World& world) {
    const int start = world.scenes().Register(kNetworkStartScene, BuildStartScene);
    const int online = world.scenes().Register(kNetworkOnlineScene, BuildOnlineScene);
    if (start != 0 || online != 1) {
        // The settings asset names build index 1 for the online scene.
        Engine::Log::Error("RegisterNetworkScenes: the network scenes must be the first two (got " +
                           std::to_string(start) + " and " + std::to_string(online) + ")");
    }
}

}  // namespace Content
