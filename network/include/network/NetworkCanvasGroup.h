#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "network/NetworkManager.h"
#include "ui/CanvasGroup.h"

namespace GameKit {

// Locks a canvas group while the network manager runs a play routine or a reboot, and gives it
// back its designed interactable setting afterwards: a group designed as locked stays locked.
class NetworkCanvasGroup : public Engine::Component {
public:
    // The group's interactable flag when it is given (or when the component wakes) is the
    // designed setting.
    void SetCanvasGroup(Engine::Ref<Engine::UI::CanvasGroup> group);
    Engine::UI::CanvasGroup* canvasGroup() const { return _canvasGroup.get(); }
    bool designedInteractable() const { return _interactable; }

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;
    void OnDisable() override;

private:
    void Refresh();
    void Apply(bool value);

    Engine::Ref<Engine::UI::CanvasGroup> _canvasGroup;
    bool _registered = false;
    bool _started = false;
    bool _interactable = true;
    Engine::Ref<NetworkManager> _manager;
    Engine::Event<bool>::Token _token = 0;
};

}  // namespace GameKit
