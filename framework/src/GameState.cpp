/*
 * Turns game states and restart modes into names spelled exactly like their enumerators, with a
 * fixed fallback text.
 */
#include "framework/GameState.h"

namespace GameFramework {

const char* ToString(EGameState state) {
    switch (state) {
        case EGameState::Cover:
            return "Cover";
        case EGameState::Play:
            return "Play";
        case EGameState::GameOver:
            return "GameOver";
        case EGameState::LevelCompleted:
            return "LevelCompleted";
    }
    // Reached when the value matches no case, such as an integer cast to the enum.
    return "Unknown";
}

const char* ToString(EGameRestartMode mode) {
    switch (mode) {
        case EGameRestartMode::HardSceneReload:
            return "HardSceneReload";
        case EGameRestartMode::ManagedRestart:
            return "ManagedRestart";
    }
    return "Unknown";
}

}  // namespace GameFramework
