/*
 * Shows or hides a root object according to whether the client is in offline mode. The setters
 * apply a change at once while the component is active and enabled; otherwise OnEnable catches up
 * later.
 */
#include "network/ActivateNetworkState.h"

#include <optional>
#include <utility>

#include "net/Client.h"
#include "network/NetworkClient.h"

void ActivateNetworkState::SetRoot(Engine::Ref<Engine::SceneObject> root) {
    _root = std::move(root);
    if (isActiveAndEnabled()) {
        Apply();
    }
}

void ActivateNetworkState::SetOffline(bool value) {
    _offline = value;
    if (isActiveAndEnabled()) {
        Apply();
    }
}

void ActivateNetworkState::SetOnline(bool value) {
    _online = value;
    if (isActiveAndEnabled()) {
        Apply();
    }
}

void ActivateNetworkState::OnEnable() {
    Apply();
}

void ActivateNetworkState::Apply() {
    const Net::Client* client = GameKit::NetworkClient::Of(world());
    // A missing client counts as online.
    const bool offlineMode = client != nullptr && client->offlineMode();
    std::optional<bool> shown;
    if (_offline) {
        shown = offlineMode;
    }
    if (_online) {
        shown = !offlineMode;
    }
    if (Engine::SceneObject* root = _root.get()) {
        // With neither flag set there is no answer, and the root is hidden.
        root->SetActive(shown.value_or(false));
    }
}
