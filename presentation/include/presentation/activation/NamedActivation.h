#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace UniActivation {

class Activator;
class NamedActivation;

// The names that enabled NamedActivation components announce. One per scene; a second one
// warns and removes its own scene object.
class NamedActivationsManager : public Engine::Component {
public:
    static inline Engine::Event<> onNamedActivationChanged;

    static NamedActivationsManager* Instance();

    bool IsActive(std::string_view name) const;
    // A name already registered is kept (no notification).
    void Register(NamedActivation& namedActivation, const std::string& name);
    // Removes the entry only when it is that component's; notifies in every case.
    void Unregister(NamedActivation& namedActivation, const std::string& name);
    std::size_t Count() const { return activationsByNames.size(); }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    std::map<std::string, Engine::Ref<NamedActivation>, std::less<>> activationsByNames;
    bool created_ = false;
};

// Announces its name while it is enabled.
class NamedActivation : public Engine::Component {
public:
    std::string activationName;

    const std::string& RegisteredActivationName() const { return registeredActivationName; }

    void OnEnable() override;
    void OnDisable() override;

private:
    std::string registeredActivationName;
};

// Puts its activator at once on 1 while the name is announced, else on 0.
class NamedActivation_Activator : public Engine::Component {
public:
    std::string activationName;
    Engine::Ref<Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void UpdateActivation();

    Engine::ScopedConnection<> changed_;
};

}  // namespace UniActivation
