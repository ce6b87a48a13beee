/*
 * Acts as the globally reachable skin user and adds an event for slot changes. The event follows
 * the base class's round, so its listeners run after the applicators and child users have been
 * told.
 */
#include "progression/skins/SkinManager.h"

#include "core/SimpleSingleton.h"
#include "framework/SimpleSingletonLookup.h"

namespace UniSkin {

using Registry = GameKit::SimpleSingleton<SkinManager>;

SkinManager* SkinManager::Instance() {
    return GameFramework::FindSimpleSingleton<SkinManager>();
}

void SkinManager::OnCreate() {
    // A second call must not register the singleton again.
    if (registered_) {
        return;
    }
    registered_ = true;
    SkinUserBase::OnCreate();
    Registry::Register(*this, true);
}

void SkinManager::OnDestroyed() {
    SkinUserBase::OnDestroyed();
    Registry::Unregister(*this);
}

void SkinManager::OnSkinChange(int skinIndex) {
    // The base call runs other components' code, which may destroy this manager; the event fires
    // only if it still exists.
    const Engine::Ref<SkinManager> self(this);
    SkinUserBase::OnSkinChange(skinIndex);
    if (self) {
        onSkinChange.Invoke(skinIndex);
    }
}

}  // namespace UniSkin
