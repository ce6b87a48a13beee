#pragma once

#include "engine/Component.h"

// How the application runs on its device, each set once when its component is created.
namespace GameKit {

// The frame rate the main loop aims for.
class ApplicationTargetFramerate : public Engine::Component {
public:
    int _targetFramerate = 60;

    void OnCreate() override;
};

// Vertical sync off, so that the frame-rate target paces the frames.
class QualitySettingsSetter : public Engine::Component {
public:
    void OnCreate() override;
};

// The screen neither dims nor sleeps (nor starts its screen saver) while the game runs.
class ScreenNeverSleep : public Engine::Component {
public:
    void OnCreate() override;
};

}  // namespace GameKit
