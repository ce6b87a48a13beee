/*
 * Lets components publish names while they are enabled and lets activators react to whether a name
 * is present. NamedActivation registers its name with the manager, which keeps one holder per name
 * and raises a static event. Each NamedActivation_Activator then looks up its own name and selects
 * group 1 if it is present, otherwise 0.
 */
#include "presentation/activation/NamedActivation.h"

#include "core/SimpleSingleton.h"
#include "framework/SimpleSingletonLookup.h"
#include "presentation/activation/Activator.h"

namespace UniActivation {

NamedActivationsManager* NamedActivationsManager::Instance() {
    return GameFramework::FindSimpleSingleton<NamedActivationsManager>();
}

void NamedActivationsManager::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    GameKit::SimpleSingleton<NamedActivationsManager>::Register(*this, true);
}

void NamedActivationsManager::OnDestroyed() {
    GameKit::SimpleSingleton<NamedActivationsManager>::Unregister(*this);
}

bool NamedActivationsManager::IsActive(std::string_view name) const {
    // An empty name counts as inactive even if something registered under it.
    return !name.empty() && activationsByNames.find(name) != activationsByNames.end();
}

void NamedActivationsManager::Register(NamedActivation& namedActivation, const std::string& name) {
    // The first holder keeps the name; a later one is ignored and raises no event.
    if (activationsByNames.contains(name)) {
        return;
    }
    activationsByNames.emplace(name, Engine::Ref<NamedActivation>(&namedActivation));
    onNamedActivationChanged.Invoke();
}

void NamedActivationsManager::Unregister(NamedActivation& namedActivation,
                                         const std::string& name) {
    if (auto it = activationsByNames.find(name);
        it != activationsByNames.end() && it->second.id() == namedActivation.GetInstanceId()) {
        activationsByNames.erase(it);
    }
    onNamedActivationChanged.Invoke();
}

void NamedActivation::OnEnable() {
    if (NamedActivationsManager* manager = NamedActivationsManager::Instance()) {
        // Saved so that OnDisable removes the name that was registered, even if activationName
        // changed in between.
        registeredActivationName = activationName;
        manager->Register(*this, registeredActivationName);
    }
}

void NamedActivation::OnDisable() {
    if (NamedActivationsManager* manager = NamedActivationsManager::Instance()) {
        manager->Unregister(*this, registeredActivationName);
    }
}

void NamedActivation_Activator::OnCreate() {
    changed_ = Engine::ScopedConnection<>(NamedActivationsManager::onNamedActivationChanged,
                                          [this] { UpdateActivation(); });
    // Covers names registered before this component subscribed.
    UpdateActivation();
}

void NamedActivation_Activator::OnDestroyed() {
    changed_.Disconnect();
}

void NamedActivation_Activator::UpdateActivation() {
    Activator* target = activator.get();
    if (target == nullptr || activationName.empty()) {
        return;
    }
    if (NamedActivationsManager* manager = NamedActivationsManager::Instance()) {
        // The event does not say which name changed, so this runs for each one.
        // SetFirstActiveState applies the index even if it is the same as before. Without a
        // manager the activator is left as it is.
        target->SetFirstActiveState(manager->IsActive(activationName) ? 1 : 0);
    }
}

}  // namespace UniActivation
