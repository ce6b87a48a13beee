#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

// Shows its root only offline or only online, decided each time the component is enabled. With
// both flags set the online test decides; with neither the root stays hidden.
class ActivateNetworkState : public Engine::Component {
public:
    // An enabled component decides again at once.
    void SetRoot(Engine::Ref<Engine::SceneObject> root);
    void SetOffline(bool value);
    void SetOnline(bool value);
    Engine::SceneObject* root() const { return _root.get(); }
    bool offline() const { return _offline; }
    bool online() const { return _online; }

    void OnEnable() override;

private:
    void Apply();

    Engine::Ref<Engine::SceneObject> _root;
    bool _offline = false;
    bool _online = false;
};
