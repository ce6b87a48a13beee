#pragma once

#include <string>
#include <type_traits>

#include "core/SceneObjectUtils.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/World.h"

namespace GameKit {

// Base of manager components with one registered instance per type T (T derives from
// Singleton<T>). Later instances remove their own scene object; a persistent singleton
// (SingletonDontDestroyOnLoad) survives scene loads and removes its twins silently.
//
// Subclasses put their set-up and tear-down in OnSingletonAwake / OnSingletonDestroy. A subclass
// that still overrides OnCreate or OnDestroyed must call Singleton<T>::OnCreate / OnDestroyed:
// the registration lives there. Note that OnCreate may run early, from Instance().
//
// The registration is a reference, so an instance that died (with its scene or its world) simply
// reads as not registered.
template <class T>
class Singleton : public Engine::Component {
public:
    // The registered instance; when there is none yet, an active instance in the loaded scenes is
    // initialised at once and returned. Null when no instance exists.
    static T* Instance();
    // The registered instance, without searching.
    static T* InstanceDoNotFind() { return _instance.get(); }
    // Namespace-qualified name of T.
    static const std::string& typeString();

    virtual bool SingletonDontDestroyOnLoad() const { return false; }

    void OnCreate() override;
    void OnDestroyed() override;

protected:
    Singleton() = default;

    virtual void OnSingletonAwake() {}
    virtual void OnSingletonDestroy() {}

private:
    bool IsRegistered() const { return static_cast<const Singleton*>(_instance.get()) == this; }

    inline static Engine::Ref<T> _instance;

    bool _awaken = false;
    bool _awakenSingleton = false;
    bool _destroyed = false;
    bool _destroyedSingleton = false;
};

template <class T>
T* Singleton<T>::Instance() {
    if (T* registered = _instance.get()) {
        return registered;
    }
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr) {
        return nullptr;
    }
    T* found = world->FindObjectOfType<T>();
    if (!_instance.IsLive() && found != nullptr) {
        // Asked for before the engine reached the instance: set it up out of order.
        Engine::Log::Warning("Singleton: Awake");
        found->OnCreate();
        if (_instance.get() != found) {
            Engine::Log::Error("Singleton error: " + typeString());
        }
    }
    return _instance.get();
}

template <class T>
const std::string& Singleton<T>::typeString() {
    static const std::string name = Engine::TypeNameOf<T>();
    return name;
}

template <class T>
void Singleton<T>::OnCreate() {
    static_assert(std::is_base_of_v<Singleton<T>, T>, "T must derive from Singleton<T>");
    if (_awaken) {
        return;
    }
    _awaken = true;
    if (_destroyed) {
        Engine::Log::Error("Awake/OnDestroy error: " + sceneObject().name());
        return;
    }
    if (T* registered = _instance.get(); registered != nullptr && !IsRegistered()) {
        if (!SingletonDontDestroyOnLoad()) {
            Engine::Log::Error("Multiple instances of singleton: " + typeString() + " instance: " +
                               registered->sceneObject().name() + " this: " + sceneObject().name());
        }
        Engine::Destroy(&sceneObject());
        return;
    }
    if (!_instance.IsLive()) {
        _instance = Engine::Ref<T>(static_cast<T*>(this));
    }
    if (IsRegistered()) {
        if (SingletonDontDestroyOnLoad()) {
            SceneObjectUtils::DontDestroyOnLoadSafe(&sceneObject());
        }
        if (!_awakenSingleton) {
            _awakenSingleton = true;
            OnSingletonAwake();
        }
    }
}

template <class T>
void Singleton<T>::OnDestroyed() {
    if (IsRegistered()) {
        if (!_destroyedSingleton) {
            _destroyedSingleton = true;
            OnSingletonDestroy();
        }
        _instance.Reset();
    }
    _destroyed = true;
}

}  // namespace GameKit
