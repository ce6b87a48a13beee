#pragma once

namespace GameFramework {

// What the game fans out to each registered behaviour, once per change of the play-through.
class IGameBehaviour {
public:
    virtual ~IGameBehaviour() = default;
    virtual void NotifyLoadGame() = 0;
    virtual void NotifyLoadGameEnd(bool reloadSceneAfter) = 0;
    virtual void NotifyGameStart() = 0;
    virtual void NotifyGameOver() = 0;
    virtual void NotifyLevelCompleted(bool success) = 0;
};

}  // namespace GameFramework
