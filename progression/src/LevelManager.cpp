/*
 * Keeps the player's level in the settings, raises it after each success, and derives a level
 * index and a random seed from it. Level and SetLevel go straight to the settings and need no
 * instance. The instance supplies the list of skipped levels, the leveling switch and the
 * subscription to the end of a level.
 */
#include "progression/LevelManager.h"

#include <chrono>
#include <cstdint>

#include "core/SimpleSingleton.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "progression/SaturatingMath.h"

namespace GameFramework::SimpleGame {

using Registry = GameKit::SimpleSingleton<LevelManager>;

LevelManager* LevelManager::Instance() {
    return FindSimpleSingleton<LevelManager>();
}

int LevelManager::Level() {
    return Engine::Settings::GetInt(level_keySave, 1);
}

void LevelManager::SetLevel(int level) {
    Engine::Settings::SetInt(level_keySave, level);
}

// Each entry at or below the running value pushes it up by one, so the list has to be in ascending
// order. With 3 and 5 skipped, level 4 becomes 5 and then 6; in the order 5, 3 it would stop at 5,
// a skipped level.
int LevelManager::Level_WithoutSkip() {
    const LevelManager* manager = Instance();
    int level = Level();
    if (manager == nullptr) {
        return level;
    }
    for (int skipped : manager->levelsToSkip) {
        if (level >= skipped) {
            level = Progression::SaturatingAdd(level, 1);
        }
    }
    return level;
}

bool LevelManager::UseLeveling() {
    const LevelManager* manager = Instance();
    return manager != nullptr && manager->leveling;
}

// The same level and base give the same seed, so a retry repeats the random sequence: base 100 at
// index 6 seeds 106.
void LevelManager::SetRandomSeedToLevelIndex_WithoutSkip(int level1_seed) {
    // Unsigned: the seed is a bit pattern, and a large level must not overflow.
    const auto seed =
        static_cast<std::uint32_t>(level1_seed) + static_cast<std::uint32_t>(Level_WithoutSkip());
    Engine::Random::InitState(seed);
}

// Goes back to a seed that varies with time; the cast keeps the low 32 bits of the millisecond
// count.
void LevelManager::ClearRandomSeed() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    Engine::Random::InitState(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()));
}

void LevelManager::OnAwake() {
    if (!Registry::Register(*this, true)) {
        return;
    }
    levelCompletedEndToken =
        Game::onLevelCompletedEnd.Add([this](bool success) { OnLevelCompletedEnd(success); });
}

// The handler captures a raw this, so it must be removed before the object goes away.
void LevelManager::OnAwakeEnd() {
    Registry::Unregister(*this);
    Game::onLevelCompletedEnd.Remove(levelCompletedEndToken);
    levelCompletedEndToken = 0;
}

void LevelManager::OnStart() {
    if (Registry::instance() == this) {
        onUseLevelingChange.Invoke();
    }
}

// A failure leaves the level as it is, so the player meets it again.
void LevelManager::OnLevelCompletedEnd(bool success) {
    if (success) {
        SetLevel(Progression::SaturatingAdd(Level(), 1));
    }
}

}  // namespace GameFramework::SimpleGame
