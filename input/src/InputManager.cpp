/*
 * Answers questions about named inputs by asking the active schemes. The names of active schemes
 * live in a static set outside the manager, so a scheme can be activated before a manager exists
 * and stays active when one is replaced. The manager's own list of active schemes is derived from
 * that set: rebuilt when it registers or gets new schemes, and adjusted when a single scheme is
 * switched. Input layers are a separate set of names, which these queries do not consult.
 */
#include "input/InputManager.h"

#include <algorithm>

#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "input/InputButtonMapping.h"
#include "input/InputMappingScheme.h"

namespace UniButton {

namespace {

using Registry = GameKit::SimpleSingleton<InputManager>;

// A static inside a function is built on first use, so it is ready even for callers that run
// during static initialisation.
std::set<std::string, std::less<>>& ActiveNames() {
    static std::set<std::string, std::less<>> names;
    return names;
}

std::set<std::string, std::less<>>& InactiveLayers() {
    static std::set<std::string, std::less<>> names;
    return names;
}

}  // namespace

InputManager* InputManager::Instance() {
    return Registry::instance();
}

void InputManager::OnCreate() {
    // A manager that is already registered does not register again.
    if (registered_) {
        return;
    }
    registered_ = Registry::Register(*this, true);
    if (registered_) {
        ApplyRemembered();
    }
}

void InputManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// Schemes are found by the name of their scene object. The first with a name wins, and a later one
// is logged and can't be reached by name.
void InputManager::SetInputMappingSchemes(std::vector<Engine::Ref<InputMappingScheme>> schemes) {
    schemes_ = std::move(schemes);
    byName_.clear();
    for (const auto& ref : schemes_) {
        if (const InputMappingScheme* scheme = ref.get()) {
            const std::string& name = scheme->sceneObject().name();
            if (!byName_.emplace(name, ref).second) {
                Engine::Log::Warning("InputManager: a second scheme named " + name + " is ignored");
            }
        }
    }
    // Until this runs, the active list still refers to the previous schemes.
    ApplyRemembered();
}

// Names without a matching scheme are skipped but stay remembered, so a scheme that arrives later
// starts out active.
void InputManager::ApplyRemembered() {
    current_.clear();
    for (const std::string& name : ActiveNames()) {
        if (const auto it = byName_.find(name); it != byName_.end()) {
            current_.push_back(it->second);
        }
    }
}

std::vector<std::string> InputManager::currentSchemeNames() const {
    std::vector<std::string> names;
    for (const auto& ref : current_) {
        if (const InputMappingScheme* scheme = ref.get()) {
            names.push_back(scheme->sceneObject().name());
        }
    }
    return names;
}

void InputManager::ActivateScheme(const std::string& name, bool active) {
    // The set reports whether anything changed. Activating twice therefore does not put a scheme
    // into the active list twice, and the choice is recorded even when there is no manager.
    const bool changed = active ? ActiveNames().insert(name).second : ActiveNames().erase(name) > 0;
    InputManager* manager = Instance();
    if (!changed || manager == nullptr) {
        return;
    }
    const auto it = manager->byName_.find(name);
    // The scheme is not loaded yet; its name waits for SetInputMappingSchemes.
    if (it == manager->byName_.end()) {
        return;
    }
    if (active) {
        manager->current_.push_back(it->second);
    } else {
        std::erase(manager->current_, it->second);
    }
}

bool InputManager::IsSchemeActive(const std::string& name) {
    return ActiveNames().count(name) != 0;
}

// Both the names and the derived list must be emptied, or the manager would go on asking schemes
// that count as inactive.
void InputManager::ResetActiveSchemes() {
    ActiveNames().clear();
    if (InputManager* manager = Instance()) {
        manager->current_.clear();
    }
}

bool InputManager::GetButtonDown(const std::string& name) {
    const InputManager* manager = Instance();
    if (manager == nullptr) {
        return false;
    }
    return std::any_of(manager->current_.begin(), manager->current_.end(), [&](const auto& ref) {
        // A scheme destroyed since it was activated counts as not pressed.
        const InputMappingScheme* scheme = ref.get();
        return scheme != nullptr && scheme->GetButtonDown(name);
    });
}

bool InputManager::GetButton(const std::string& name) {
    const InputManager* manager = Instance();
    if (manager == nullptr) {
        return false;
    }
    return std::any_of(manager->current_.begin(), manager->current_.end(), [&](const auto& ref) {
        const InputMappingScheme* scheme = ref.get();
        return scheme != nullptr && scheme->GetButton(name);
    });
}

// The strongest value wins with its sign: -0.7 from one scheme and 0.4 from another give -0.7, not
// a sum.
float InputManager::GetAxisValue(const std::string& name) {
    const InputManager* manager = Instance();
    if (manager == nullptr) {
        return 0.f;
    }
    float value = 0.f;
    for (const auto& ref : manager->current_) {
        if (const InputMappingScheme* scheme = ref.get()) {
            value = LargestMagnitude(value, scheme->GetAxisValue(name));
        }
    }
    return value;
}

namespace InputLayer {

// The set holds the layers that are switched off, so a layer nobody has mentioned counts as
// active.
void Activate(const std::string& name, bool active) {
    if (active) {
        InactiveLayers().erase(name);
    } else {
        InactiveLayers().insert(name);
    }
}

bool IsActive(const std::string& name) {
    return InactiveLayers().count(name) == 0;
}

void Reset() {
    InactiveLayers().clear();
}

}  // namespace InputLayer

}  // namespace UniButton
