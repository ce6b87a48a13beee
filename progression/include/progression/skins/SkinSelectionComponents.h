#pragma once

#include <string>
#include <vector>

#include "core/ShuffledIntMapping.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "framework/GameBehaviour.h"
#include "progression/skins/SkinSelector.h"

namespace UniSkin {
class SkinLayer;
class SkinList;
}  // namespace UniSkin

namespace GameFramework::SimpleGame::Skin {

// Restarts the game on every change of the player's skin.
class RestartOnSkinChange : public Engine::Component {
public:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<int>::Token token_ = 0;
};

// The selectors a skin menu shows, in display order.
class SkinSelectorsSpawner : public Engine::Component {
public:
    Engine::Ref<UniSkin::SkinList> skinList;
    Engine::Ref<Engine::Transform> skinSelectorRoot;
    std::string skinSelectorTemplate;
    int skinIndex = 0;
    bool keepTemplateLink = true;
    std::vector<Engine::Ref<UniSkin::SkinSelector>> skinSelectors;

    const std::vector<Engine::Ref<UniSkin::SkinSelector>>& SkinSelectors() const {
        return skinSelectors;
    }
    // Configuration: one selector per skin of the list under the root (a copy of the template
    // when one is named, else a bare object), its slot `skinIndex` holding that skin.
    void Spawn();
};

// Picks a skin of a layer from the level number: the first levels walk through the skins in
// order, later ones follow a seeded shuffle.
class SelectSkinLayerIndexFromLevelIndex : public GameFramework::GameBehaviour {
public:
    Engine::Ref<UniSkin::SkinLayer> skinLayer;
    int changePeriod_beforeLoop = 1;
    int changePeriod_inLoop = 1;
    int differentLoopCount = 0;
    int shuffledIndexSeed = 0;
    int currentLevelIndex = 0;
    UniUtilities::ShuffledIntMapping shuffledIndicesMapping;

    void InitializedIndexMapping();
    void SetLevelIndex(int levelIndex);

protected:
    void OnLoadGame() override;
};

}  // namespace GameFramework::SimpleGame::Skin

namespace UniGameMode::Skin {

// Selects its skins whenever the game mode becomes `gameMode`.
class SelectSkinOnGameMode : public UniSkin::SkinSelector {
public:
    std::string gameMode = "Classic";

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<>::Token token_ = 0;
};

}  // namespace UniGameMode::Skin
