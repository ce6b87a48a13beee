#pragma once

#include "core/Singleton.h"
#include "engine/Object.h"
#include "players/platform/ScreenTapDetector.h"

// The scene's screen-tap detector.
class FingerTapSingleton : public GameKit::Singleton<FingerTapSingleton> {
public:
    // The detector of the live instance, or none.
    static Engine::ScreenTapDetector* Find();

    // Scene data.
    void SetTapDetector(Engine::ScreenTapDetector* detector) { _tapDetector = detector; }
    Engine::ScreenTapDetector* tapDetector() const { return _tapDetector.get(); }

private:
    Engine::Ref<Engine::ScreenTapDetector> _tapDetector;
};
