/*
 * Ties UI buttons to network actions. NetworkButton adds its click handler when enabled and
 * removes it when disabled, and each derived class supplies OnClick. Play and reboot buttons go
 * through StartReboot to the NetworkManager, the leave and disconnect buttons talk to the client
 * directly, and the quit button asks the world to end.
 */
#include "network/NetworkButtons.h"

#include <string>
#include <utility>

#include "core/Logger.h"
#include "engine/World.h"
#include "net/Client.h"
#include "network/NetworkClient.h"

namespace GameKit {

void NetworkButton::SetButton(Engine::Ref<Engine::UI::Button> button) {
    // Without this, Register would find _registered still true and return, leaving the handler on
    // the old button.
    Unregister();
    _button = std::move(button);
    if (isActiveAndEnabled()) {
        Register();
    }
}

void NetworkButton::OnEnable() {
    Register();
}

void NetworkButton::OnDisable() {
    Unregister();
}

void NetworkButton::Register() {
    if (_registered) {
        return;
    }
    Engine::UI::Button* target = _button.get();
    // _registered stays false here, so a later SetButton or enable can still register.
    if (target == nullptr) {
        return;
    }
    _registered = true;
    // Keeps the button that really holds the handler, so Unregister does not depend on what
    // _button refers to by then.
    _registeredButton = target;
    // The handler holds a Ref instead of a raw this, so a click that arrives after the component
    // has gone does nothing.
    const Engine::Ref<NetworkButton> self(this);
    _clickToken = target->onClick().Add([self] {
        if (NetworkButton* button = self.get()) {
            button->OnClick();
        }
    });
}

void NetworkButton::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    // The button may have been destroyed first; then there is nothing to remove and just the
    // bookkeeping is cleared.
    if (Engine::UI::Button* target = _registeredButton.get()) {
        target->onClick().Remove(_clickToken);
    }
    _registeredButton.Reset();
    _clickToken = 0;
}

void NetworkButton::StartReboot(NetworkManager::PlayMode mode,
                                NetworkManager::RebootContext context) {
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        Logger::LogError(this, "NetworkManager not found");
        return;
    }
    manager->StartReboot(mode, std::move(context), false, false);
}

void NetworkPlayOfflineButton::OnClick() {
    StartReboot(NetworkManager::PlayMode::Offline);
}

NetworkManager::RebootContext NetworkPlayOnlineQuickButton::context() const {
    // The factory runs on each click, so the context reflects the moment of the click; without
    // one, a default context is used.
    return _makeContext ? _makeContext() : NetworkManager::RebootContext();
}

void NetworkPlayOnlineQuickButton::OnClick() {
    if (_useLastContext) {
        // Copied: the reboot replaces the manager's own as it starts.
        const NetworkManager* manager = NetworkManager::Instance();
        // Without a manager a default context is passed on, and StartReboot logs the missing
        // manager.
        StartReboot(NetworkManager::PlayMode::OnlineQuick, manager != nullptr
                                                               ? manager->lastRebootContext()
                                                               : NetworkManager::RebootContext());
        return;
    }
    StartReboot(NetworkManager::PlayMode::OnlineQuick, context());
}

void NetworkPlayOnlineCreatePrivateButton::OnClick() {
    StartReboot(NetworkManager::PlayMode::OnlineCreatePrivate);
}

void NetworkRebootButton::OnClick() {
    StartReboot(NetworkManager::PlayMode::Offline);
}

void NetworkLeaveRoomButton::OnClick() {
    Net::Client* client = NetworkClient::Of(world());
    if (client == nullptr || !client->inRoom()) {
        Logger::Log(this, "Client.LeaveRoom: skipped, not in a room");
        return;
    }
    Logger::Log(this, "Client.LeaveRoom: called");
    client->LeaveRoom(true);
}

void NetworkDisconnectButton::OnClick() {
    Net::Client* client = NetworkClient::Of(world());
    // A missing client counts as Idle, so the early return below also keeps Disconnect from being
    // called on null.
    const Net::ClientState state = client != nullptr ? client->state() : Net::ClientState::Idle;
    Logger::Log(this, "Client.state: " + std::string(Net::ToString(state)));
    if (state == Net::ClientState::Idle) {
        Logger::Log(this, "Client.Disconnect: skipped, never connected");
        return;
    }
    Logger::Log(this, "Client.Disconnect: called");
    client->Disconnect();
}

void QuitApplicationButton::OnClick() {
    world().RequestQuit();
}

}  // namespace GameKit
