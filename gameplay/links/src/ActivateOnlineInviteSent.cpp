/*
 * Keeps a root object's active state equal to one flag, which the share sheet's closing turns on;
 * the flag outlasts a disable and is applied on enable.
 */
#include "gameplay/links/ActivateOnlineInviteSent.h"

#include "gameplay/links/InviteLinks.h"

void ActivateOnlineInviteSent::OnEnable() {
    _shareConnection = Engine::ScopedConnection<>(InviteLinks::onShareDynamicLink, [this] {
        _active = true;
        Apply();
    });
    Apply();
}

void ActivateOnlineInviteSent::OnDisable() {
    _shareConnection.Disconnect();
}

void ActivateOnlineInviteSent::Apply() {
    if (Engine::SceneObject* root = _root.get(); root != nullptr && root->activeSelf() != _active) {
        root->SetActive(_active);
    }
}
