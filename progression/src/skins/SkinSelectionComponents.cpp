/*
 * Links skins to the rest of the game: restarting on a change, building selectors from a list, and
 * choosing a skin by level or by game mode. The level-based chooser maps a level index to an entry
 * of a SkinLayer, first in list order and then through a shuffled mapping. Components that listen
 * to global events keep a token from OnCreate and give it back in OnDestroyed.
 */
#include "progression/skins/SkinSelectionComponents.h"

#include <algorithm>

#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "progression/GameModeManager.h"
#include "progression/LevelManager.h"
#include "progression/skins/SkinLayer.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"

namespace GameFramework::SimpleGame::Skin {

void RestartOnSkinChange::OnCreate() {
    // The slot number is ignored, so a change in any slot restarts the game.
    token_ = UniSkin::SkinManager::onSkinChange.Add([](int) {
        if (GameFramework::Game* game = GameFramework::Game::Instance()) {
            game->Restart();
        }
    });
}

void RestartOnSkinChange::OnDestroyed() {
    UniSkin::SkinManager::onSkinChange.Remove(token_);
    token_ = 0;
}

void SkinSelectorsSpawner::Spawn() {
    skinSelectors.clear();
    const UniSkin::SkinList* list = skinList.get();
    if (list == nullptr) {
        return;
    }
    Engine::Transform* root = skinSelectorRoot ? skinSelectorRoot.get() : &transform();
    for (const auto& skin : list->skins) {
        // The template is used only when one is named and known to the world; otherwise a bare
        // object is created, and the selector component is added below if absent.
        Engine::SceneObject* object =
            !skinSelectorTemplate.empty() && world().templates().Contains(skinSelectorTemplate)
                ? world().templates().Instantiate(skinSelectorTemplate, {}, {}, root)
                : &world().CreateObject("SkinSelector", root);
        if (object == nullptr) {
            continue;
        }
        auto* selector = object->GetComponent<UniSkin::SkinSelector>();
        if (selector == nullptr) {
            selector = &object->AddComponent<UniSkin::SkinSelector>();
        }
        // Makes room for skinIndex without losing slots that the selector already has. With
        // skinIndex 2 and one existing slot the result has 3 slots: the old skin, an empty one and
        // the new skin. skinIndex must not be negative.
        std::vector<Engine::Ref<UniSkin::Skin>> slots(
            static_cast<std::size_t>(std::max(skinIndex + 1, selector->SkinLayerCount())));
        for (int i = 0; i < selector->SkinLayerCount(); ++i) {
            slots[static_cast<std::size_t>(i)] = selector->GetSkin(i);
        }
        slots[static_cast<std::size_t>(skinIndex)] = skin;
        selector->SetSkins(std::move(slots));
        skinSelectors.emplace_back(selector);
    }
}

// Builds the order used once the levels outnumber the skins. It starts from the plain indices 0 to
// n - 1 and has to run again when the number of skins changes, since the mapping is made for that
// n.
void SelectSkinLayerIndexFromLevelIndex::InitializedIndexMapping() {
    const int n = skinLayer ? skinLayer->SkinCount() : 0;
    std::vector<int> indices(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        indices[static_cast<std::size_t>(i)] = i;
    }
    // The shuffle is seeded on its own; the shared generator then goes on where it was, so a
    // seeded run plays the same whatever skins it loads (a reseed from the clock would not).
    const Engine::RandomGenerator saved = Engine::Random::Global();
    Engine::Random::InitState(static_cast<std::uint32_t>(shuffledIndexSeed));
    shuffledIndicesMapping = UniUtilities::ShuffledIntMapping(differentLoopCount, indices);
    Engine::Random::Global() = saved;
}

void SelectSkinLayerIndexFromLevelIndex::OnLoadGame() {
    // Levels are counted from 1 here and indices from 0, so level 1 becomes index 0.
    SetLevelIndex(GameFramework::SimpleGame::LevelManager::Level() - 1);
}

void SelectSkinLayerIndexFromLevelIndex::SetLevelIndex(int levelIndex) {
    currentLevelIndex = levelIndex;
    int v = levelIndex;
    // A period of 2 keeps each skin for two levels, as 0 and 1 both divide to 0. A period of 0
    // skips the division, which acts like a period of 1.
    if (changePeriod_beforeLoop != 0) {
        v /= changePeriod_beforeLoop;
    }
    UniSkin::SkinLayer* layer = skinLayer.get();
    const int n = layer != nullptr ? layer->SkinCount() : 0;
    // Past the end of the list the shuffled mapping takes over. With 4 skins, a first period of 1
    // and a loop period of 2, index 3 still gives skin 3. Index 7 gives a = 3, halved to 1, so
    // mapped position 5 is looked up. The position starts from n, which keeps it beyond the plain
    // pass.
    if (v >= n) {
        int a = currentLevelIndex - n;
        if (changePeriod_inLoop != 0) {
            a /= changePeriod_inLoop;
        }
        v = shuffledIndicesMapping.GetMappedIndex(n + a, n);
    }
    if (layer != nullptr) {
        layer->SetSelectedSkinIndex(v);
    }
}

}  // namespace GameFramework::SimpleGame::Skin

namespace UniGameMode::Skin {

void SelectSkinOnGameMode::OnCreate() {
    UniSkin::SkinSelector::OnCreate();
    // A non-zero token means the handler is already attached; adding another would lose the first
    // token and leave that handler in place.
    if (token_ != 0) {
        return;
    }
    const Engine::Ref<SelectSkinOnGameMode> self(this);
    token_ = UniGameMode::GameModeManager::onGameModeChange.Add([self] {
        SelectSkinOnGameMode* selector = self.get();
        const UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance();
        // The mode is read when the event fires, so a later change to gameMode on this component
        // is respected.
        if (selector != nullptr && modes != nullptr && modes->GameMode() == selector->gameMode) {
            selector->SelectSkin();
        }
    });
}

void SelectSkinOnGameMode::OnDestroyed() {
    // Unsubscribes before the base class tears down its links, so a mode change cannot reach a
    // half-closed selector.
    UniGameMode::GameModeManager::onGameModeChange.Remove(token_);
    token_ = 0;
    UniSkin::SkinSelector::OnDestroyed();
}

}  // namespace UniGameMode::Skin
