#pragma once

#include "engine/Component.h"

namespace GameFramework {

// One of these in a scene asks the game for its first load; they differ only in the moment.
// Without a game in the scene they write a warning and do nothing.

// When created.
class CallFirstLoadGame_OnLastAwake : public Engine::Component {
public:
    void OnCreate() override;
};

// Before its first frame.
class CallFirstLoadGame_OnStart : public Engine::Component {
public:
    void OnFirstFrame() override;
};

// The first time it is enabled.
class CallFirstLoadGame_OnFirstEnable : public Engine::Component {
public:
    void OnEnable() override;

private:
    bool firstEnable = true;
};

}  // namespace GameFramework
