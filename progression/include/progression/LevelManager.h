#pragma once

#include <string_view>
#include <vector>

#include "engine/Event.h"
#include "framework/GameBehaviour.h"

namespace GameFramework::SimpleGame {

// The persisted level number (from 1), advanced by every successful level. One per scene; a
// second one warns and removes its own scene object.
class LevelManager : public GameFramework::GameBehaviour {
public:
    static inline Engine::Event<> onUseLevelingChange;
    static constexpr std::string_view level_keySave = "SimpleGame_Level";

    // Scene configuration: whether levels are in use, and level numbers that are passed over.
    bool leveling = false;
    std::vector<int> levelsToSkip;

    static LevelManager* Instance();
    // Stored level, 1 when never stored.
    static int Level();
    static void SetLevel(int level);
    // The level with every skipped number before it counted in.
    static int Level_WithoutSkip();
    static bool UseLeveling();
    // Same seed for the same level every time it is played.
    static void SetRandomSeedToLevelIndex_WithoutSkip(int level1_seed);
    static void ClearRandomSeed();

protected:
    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnStart() override;

private:
    void OnLevelCompletedEnd(bool success);

    Engine::Event<bool>::Token levelCompletedEndToken = 0;
};

}  // namespace GameFramework::SimpleGame
