#pragma once

#include "engine/Event.h"
#include "framework/GameBehaviour.h"

namespace FizzloGameKit {

// Reports game starts (the level, -1 without levels) and ends (score, success) to the publisher
// SDK: a completed level ends a game, and so does a confirmed game over.
class FizzloSDKTrackEvents : public GameFramework::GameBehaviour {
protected:
    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnGameStart() override;
    void OnLevelCompleted(bool success) override;

private:
    Engine::Event<>::Token confirmedToken = 0;
};

}  // namespace FizzloGameKit
