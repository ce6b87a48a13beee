/*
 * Shows or hides a scene object according to the remote settings. While enabled, the component
 * listens to the configuration's onChange; each notification runs Refresh, which fetches the
 * current settings and lets ShouldBeActive decide the root's state. The online-mode variant
 * samples the network manager's flags about the last reboot at each refresh and hands them to a
 * static function that depends on its arguments alone.
 */
#include "config/ActivateRemoteSetting.h"

#include "network/NetworkManager.h"

void ActivateRemoteSetting::OnEnable() {
    token_ = RemoteConfigVolteka::onChange.Add([this] { Refresh(); });
    // Sets the state at once instead of waiting for the next change.
    Refresh();
}

void ActivateRemoteSetting::OnDisable() {
    RemoteConfigVolteka::onChange.Remove(token_);
    token_ = 0;
}

void ActivateRemoteSetting::Refresh() {
    Engine::SceneObject* root = _root.get();
    if (root == nullptr) {
        return;
    }
    const RemoteConfigVolteka::Settings* settings = RemoteConfigVolteka::GetSettings();
    // Null settings hide the root, so ShouldBeActive can take a reference.
    root->SetActive(settings != nullptr && ShouldBeActive(*settings));
}

bool ActivateRemoteSettingOnlineMode::ShouldBeActive(
    const RemoteConfigVolteka::Settings& settings) const {
    using GameKit::NetworkManager;
    return ShouldBeActive(_type, settings.IsOnlineModeAvailable(),
                          NetworkManager::lastRebootPlayOnlineFailed(),
                          NetworkManager::lastRebootJoinRoomFailed(),
                          NetworkManager::lastRebootOfflineNoOtherPlayers());
}

bool ActivateRemoteSettingOnlineMode::ShouldBeActive(Type type, bool available,
                                                     bool playOnlineFailed, bool joinRoomFailed,
                                                     bool offlineNoOtherPlayers) {
    // With both flags set, the failure counts as a join failure: ErrorConnectionFailed then gives
    // false.
    const bool connectionFailed = playOnlineFailed && !joinRoomFailed;
    // Must come before the availability check, because this is the one type that can be active
    // while online play is unavailable.
    if (type == Type::OnlineModeDisabled) {
        return !available;
    }
    if (!available) {
        return false;
    }
    switch (type) {
        case Type::Always:
            return true;
        case Type::NoError:
            return !connectionFailed && !offlineNoOtherPlayers;
        case Type::ErrorConnectionFailed:
            return connectionFailed;
        case Type::ErrorNoOtherPlayers:
            return offlineNoOtherPlayers;
        case Type::ErrorJoinRoomFailed:
            return joinRoomFailed;
        default:
            return false;
    }
}
