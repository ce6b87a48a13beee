#pragma once

#include "engine/Component.h"

namespace UniApplication {

// Whether the device is treated as low-end. No code of the game sets it: it stays high-end
// unless a build or a test configures it.
class Quality {
public:
    static inline bool lowEndOverride = false;

    static bool LowEnd() { return lowEndOverride; }
    static void SetLowEnd(bool lowEnd) { lowEndOverride = lowEnd; }
    static bool HighEnd() { return !lowEndOverride; }
    static void SetHighEnd(bool highEnd) { lowEndOverride = !highEnd; }
};

// The frame-rate target by the device's class.
class SetApplicationTargetFramerate : public Engine::Component {
public:
    int highEndTargetFramerate = 60;
    int lowEndTargetFramerate = 60;

    void OnCreate() override;
};

// Removes its scene object on low-end devices (effects they cannot afford).
class DestroyOnLowEnd : public Engine::Component {
public:
    void OnCreate() override;
};

}  // namespace UniApplication
