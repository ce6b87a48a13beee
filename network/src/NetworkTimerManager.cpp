/*
 * Hands out network timers by name, building each one on its own child object the first time it is
 * asked for. The name-to-timer map and the set of property keys in use grow together, so two
 * timers cannot be created on the same room property.
 */
#include "network/NetworkTimerManager.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace GameKit {

NetworkTimer* NetworkTimerManager::FindTimer(const std::string& key) const {
    if (!IsKeyValid(key)) {
        Logger::Log(this, "FindTimer: invalid key");
        return nullptr;
    }
    const auto found = _timers.find(key);
    return found != _timers.end() ? found->second.get() : nullptr;
}

NetworkTimer* NetworkTimerManager::GetOrCreateTimer(const std::string& key,
                                                    const std::string& propertyKey) {
    if (!IsKeyValid(key)) {
        Logger::Log(this, "FindTimer: invalid key");
        return nullptr;
    }
    if (!NetworkTimer::IsKeyValid(propertyKey)) {
        Logger::Log(this, "FindTimer: invalid propertyKey");
        return nullptr;
    }
    // A known name wins before the property key is compared, so the returned timer may use a
    // different property than the one passed.
    if (NetworkTimer* existing = FindTimer(key)) {
        return existing;
    }
    if (_propertyKeys.contains(propertyKey)) {
        Logger::Log(this, "FindTimer: duplicate propertyKey");
        return nullptr;
    }
    // Inactive until the key is set: the timer must not wake without one.
    Engine::SceneObject& object = world().CreateObject(std::string(NamePrefix) + key, &transform());
    object.SetActive(false);
    NetworkTimer& timer = object.AddComponent<NetworkTimer>();
    // The result is not tested here; isValid() after activation decides, and a failed timer is
    // destroyed before it is registered.
    timer.Initialize(propertyKey);
    object.SetActive(true);
    if (!timer.isValid()) {
        Logger::Log(this, "GetOrCreateTimer: invalid timer");
        Engine::Destroy(&object);
        return nullptr;
    }
    _timers[key] = Engine::Ref<NetworkTimer>(timer);
    _propertyKeys.insert(propertyKey);
    return &timer;
}

}  // namespace GameKit
