/*
 * Switches a group's controllers, components and scene objects on or off together, and two further
 * lists the opposite way. The caller may pass the group that is being selected, so that entries
 * both groups list are not switched off and on again. Dead references are skipped.
 */
#include "presentation/activation/ActivationGroup.h"

#include <algorithm>

namespace UniActivation {

namespace {
template <class T, class U>
bool Lists(const std::vector<Engine::Ref<T>>& list, const U& object) {
    // Entries are matched by instance id, so two references to the same object count as equal.
    const Engine::InstanceId id = object.GetInstanceId();
    return std::any_of(list.begin(), list.end(),
                       [id](const Engine::Ref<T>& entry) { return entry.id() == id; });
}
}  // namespace

bool ActivationGroup::Contains(const ActivationControllerBase& controller) const {
    return Lists(activationControllers, controller);
}

bool ActivationGroup::Contains(const Engine::SceneObject& sceneObject) const {
    return Lists(sceneObjects, sceneObject);
}

bool ActivationGroup::Contains(const Engine::Component& component) const {
    return Lists(components, component);
}

void ActivationGroup::Activate(bool activate, const ActivationGroup* selected,
                               bool setFirstState) const {
    // When this group goes off, whatever the selected group also lists stays on: if both list a
    // lamp, the lamp is not touched here.
    const bool skipShared = selected != nullptr && !activate;
    // Copies: a controller's change may run code that edits these lists.
    const auto controllers = activationControllers;
    for (const auto& ref : controllers) {
        ActivationControllerBase* controller = ref.get();
        if (controller == nullptr || (skipShared && selected->Contains(*controller))) {
            continue;
        }
        // Only controllers know a first state; components and objects below just switch.
        controller->Activate(activate, setFirstState);
    }
    for (const auto& ref : std::vector(components)) {
        Engine::Component* component = ref.get();
        if (component == nullptr || (skipShared && Lists(selected->components, *component))) {
            continue;
        }
        component->SetEnabled(activate);
    }
    for (const auto& ref : std::vector(sceneObjects)) {
        Engine::SceneObject* object = ref.get();
        if (object == nullptr || (skipShared && Lists(selected->sceneObjects, *object))) {
            continue;
        }
        object->SetActive(activate);
    }
    // The mirrored rule for the inverse lists: when this group goes on, it does not switch off
    // what the given selected group lists as its own.
    const bool keepSelected = activate && selected != nullptr;
    for (const auto& ref : std::vector(componentsToDeactivate)) {
        Engine::Component* component = ref.get();
        if (component == nullptr || (keepSelected && Lists(selected->components, *component))) {
            continue;
        }
        // Inverted: activating the group disables these components, and deactivating it enables
        // them.
        component->SetEnabled(!activate);
    }
    for (const auto& ref : std::vector(sceneObjectsToDeactivate)) {
        Engine::SceneObject* object = ref.get();
        if (object == nullptr || (keepSelected && Lists(selected->sceneObjects, *object))) {
            continue;
        }
        object->SetActive(!activate);
    }
}

}  // namespace UniActivation
