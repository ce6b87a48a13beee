#pragma once

namespace GameFramework {

enum class EGameState : int { Cover = 0, Play = 1, GameOver = 2, LevelCompleted = 3 };

enum class EGameRestartMode : int { HardSceneReload = 0, ManagedRestart = 1 };

// "Cover", "Play"...; "Unknown" for a value outside the enumeration.
const char* ToString(EGameState state);
const char* ToString(EGameRestartMode mode);

}  // namespace GameFramework
