#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace Engine {
class SceneObject;
}

// What one tap on a locked block spends in each currency, and the effects of a tap and of the
// block breaking. One per scene; a second one warns and removes its own scene object.
class SkinShopManager : public Engine::Component {
public:
    struct UnlockClickInfos {
        std::string moneyName = "Crown";
        int clickValue = 1;
        // Template names of the effects.
        std::string clickFxTemplate_hit;
        std::string clickFxTemplate_kill;
    };

    Engine::Ref<Engine::Transform> clickFxRoot;
    std::vector<UnlockClickInfos> unlockClickInfosList;

    static SkinShopManager* Instance();
    // 0 for a currency without an entry.
    int GetUnlockClickValue(const std::string& moneyName) const;
    // A copy of the currency's effect at `position`, unrotated, under clickFxRoot; nothing for a
    // currency without an entry or an effect.
    Engine::SceneObject* SpawnUnlockClickFx_Hit(const std::string& moneyName,
                                                const Engine::Vector3& position);
    Engine::SceneObject* SpawnUnlockClickFx_Kill(const std::string& moneyName,
                                                 const Engine::Vector3& position);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::SceneObject* Spawn(const std::string& templateName, const Engine::Vector3& position);

    std::map<std::string, UnlockClickInfos> unlockClickValueByName_;
    bool created_ = false;
};

// Whenever enabled, its transform becomes the manager's clickFxRoot.
class SkinShopClickFxsRoot : public Engine::Component {
public:
    void OnEnable() override;
};

// Effect copies carry it: closing the menu removes them.
class DestroyUnlockClickFxOnDisable : public Engine::Component {
public:
    void OnDisable() override;
};
