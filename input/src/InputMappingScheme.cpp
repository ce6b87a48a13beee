/*
 * Finds an input of one scheme by name and passes the question on to its list of mappings. An
 * unknown name reads as not pressed, or as zero for an axis. Selectors switch a scheme on when
 * they are created, if their condition holds.
 */
#include "input/InputMappingScheme.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "input/InputButtonMapping.h"
#include "input/InputManager.h"

namespace UniButton {

void InputMappingScheme::SetInputButtonMappingLists(
    std::vector<Engine::Ref<InputButtonMappingList>> lists) {
    lists_ = std::move(lists);
    Rebuild();
}

// Takes the names as they are now, so an object renamed later is still found under its old name.
// Of two equal names the first wins.
void InputMappingScheme::Rebuild() {
    byName_.clear();
    for (const auto& ref : lists_) {
        if (const InputButtonMappingList* list = ref.get()) {
            const std::string& name = list->sceneObject().name();
            if (!byName_.emplace(name, ref).second) {
                Engine::Log::Warning("InputMappingScheme " + sceneObject().name() +
                                     ": a second input named " + name + " is ignored");
            }
        }
    }
}

// Null stands for two cases that callers treat alike: a name that is not known, and a list that
// has since been destroyed.
const InputButtonMappingList* InputMappingScheme::Find(const std::string& name) const {
    const auto it = byName_.find(name);
    return it != byName_.end() ? it->second.get() : nullptr;
}

bool InputMappingScheme::GetButtonDown(const std::string& name) const {
    const InputButtonMappingList* list = Find(name);
    return list != nullptr && list->GetButtonDown();
}

bool InputMappingScheme::GetButton(const std::string& name) const {
    const InputButtonMappingList* list = Find(name);
    return list != nullptr && list->GetButton();
}

float InputMappingScheme::GetAxisValue(const std::string& name) const {
    const InputButtonMappingList* list = Find(name);
    return list != nullptr ? list->GetAxisValue() : 0.f;
}

// Activates the scheme named like this scene object. A condition that fails switches nothing off,
// and the scheme need not be loaded yet, since the manager remembers the name.
void InputMappingSchemeSelector_Base::OnCreate() {
    if (ShouldSelect()) {
        InputManager::ActivateScheme(sceneObject().name(), true);
    }
}

bool InputMappingSchemeSelector_ByRuntimePlatform::ShouldSelect() const {
    const std::string platform = Engine::Application::Platform();
    const bool listed = std::find(runtimePlatforms.begin(), runtimePlatforms.end(), platform) !=
                        runtimePlatforms.end();
    // With invert the list names the platforms to leave out: a listed platform gives true != true,
    // so no selection, and an unlisted one gives false != true, so selection.
    return listed != invert;
}

}  // namespace UniButton
