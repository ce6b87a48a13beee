/*
 * Holds, for each currency, what one unlock click is worth and which effects it spawns. OnCreate
 * turns the configured list into a map, and the click value and both effect methods look up the
 * currency there. Effects are created under clickFxRoot, which SkinShopClickFxsRoot points at its
 * own transform when enabled.
 */
#include "progression/shop/SkinShopManager.h"

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "framework/SimpleSingletonLookup.h"

using Registry = GameKit::SimpleSingleton<SkinShopManager>;

SkinShopManager* SkinShopManager::Instance() {
    return GameFramework::FindSimpleSingleton<SkinShopManager>();
}

void SkinShopManager::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    // An instance that the registry refuses keeps an empty map, so its own lookups find no
    // currency.
    if (!Registry::Register(*this, true)) {
        return;
    }
    // If a currency is listed twice the later entry wins: click values of 5 and then 10 leave 10.
    for (const UnlockClickInfos& infos : unlockClickInfosList) {
        unlockClickValueByName_[infos.moneyName] = infos;
    }
}

void SkinShopManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// An unknown currency gives 0. LockedBlock::Hit turns that into a request for one unit, while
// SkinCost multiplies by it and arrives at a free skin.
int SkinShopManager::GetUnlockClickValue(const std::string& moneyName) const {
    const auto it = unlockClickValueByName_.find(moneyName);
    return it != unlockClickValueByName_.end() ? it->second.clickValue : 0;
}

// Effects are optional: an empty or unregistered template name ends in null before Instantiate is
// reached.
Engine::SceneObject* SkinShopManager::Spawn(const std::string& templateName,
                                            const Engine::Vector3& position) {
    if (templateName.empty() || !world().templates().Contains(templateName)) {
        return nullptr;
    }
    return world().templates().Instantiate(templateName, position, Engine::Quaternion::identity(),
                                           clickFxRoot.get());
}

Engine::SceneObject* SkinShopManager::SpawnUnlockClickFx_Hit(const std::string& moneyName,
                                                             const Engine::Vector3& position) {
    const auto it = unlockClickValueByName_.find(moneyName);
    return it != unlockClickValueByName_.end() ? Spawn(it->second.clickFxTemplate_hit, position)
                                               : nullptr;
}

Engine::SceneObject* SkinShopManager::SpawnUnlockClickFx_Kill(const std::string& moneyName,
                                                              const Engine::Vector3& position) {
    const auto it = unlockClickValueByName_.find(moneyName);
    return it != unlockClickValueByName_.end() ? Spawn(it->second.clickFxTemplate_kill, position)
                                               : nullptr;
}

void SkinShopClickFxsRoot::OnEnable() {
    if (SkinShopManager* manager = SkinShopManager::Instance()) {
        manager->clickFxRoot = &transform();
    }
}

// An effect carrying this component is destroyed once it is disabled, so it cannot reappear when
// its root is enabled again.
void DestroyUnlockClickFxOnDisable::OnDisable() {
    Engine::Destroy(&sceneObject());
}
