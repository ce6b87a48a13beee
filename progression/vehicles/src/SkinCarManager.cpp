/*
 * Registers the manager as its type's singleton on creation and unregisters it on destruction;
 * Instance() looks it up anew on each call.
 */
#include "progression/vehicles/SkinCarManager.h"

#include "core/SimpleSingleton.h"
#include "framework/SimpleSingletonLookup.h"

namespace Quillfern {

using Registry = GameKit::SimpleSingleton<SkinCarManager>;

SkinCarManager* SkinCarManager::Instance() {
    return GameFramework::FindSimpleSingleton<SkinCarManager>();
}

void SkinCarManager::OnCreate() {
    // A repeated OnCreate must not register again.
    if (created_) {
        return;
    }
    created_ = true;
    Registry::Register(*this, true);
}

void SkinCarManager::OnDestroyed() {
    Registry::Unregister(*this);
}

}  // namespace Quillfern
