#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

// Shows its element ("Invite sent") once the share sheet of an invite has closed. Put it on an
// object other than the element, which it switches.
class ActivateOnlineInviteSent : public Engine::Component {
public:
    void SetRoot(Engine::SceneObject* root) { _root = Engine::Ref(root); }
    void SetActive(bool active) { _active = active; }
    bool active() const { return _active; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Apply();

    Engine::Ref<Engine::SceneObject> _root;
    bool _active = false;
    Engine::ScopedConnection<> _shareConnection;
};
