#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "presentation/activation/ActivationControllerBase.h"

namespace UniActivation {

// What one index of an Activator switches: controllers, scene objects and component enable
// flags on, and the "to deactivate" lists off (and the reverse when the group is deactivated).
struct ActivationGroup {
    std::vector<Engine::Ref<ActivationControllerBase>> activationControllers;
    std::vector<Engine::Ref<Engine::SceneObject>> sceneObjects;
    std::vector<Engine::Ref<Engine::Component>> components;
    std::vector<Engine::Ref<Engine::SceneObject>> sceneObjectsToDeactivate;
    std::vector<Engine::Ref<Engine::Component>> componentsToDeactivate;

    // Deactivating while another group is selected leaves alone what that group uses too.
    void Activate(bool activate, const ActivationGroup* selectedActivationGroup,
                  bool setFirstState) const;

    bool Contains(const ActivationControllerBase& controller) const;
    bool Contains(const Engine::SceneObject& sceneObject) const;
    bool Contains(const Engine::Component& component) const;
};

}  // namespace UniActivation
