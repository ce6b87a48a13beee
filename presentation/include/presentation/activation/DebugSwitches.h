#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Text.h"

namespace UniActivation {
class Activator;
}

namespace GameFramework::SimpleGame {

// The debug switch of a scene. One per scene; a second one warns and removes its own object.
class DebugManager : public Engine::Component {
public:
    static inline Engine::Event<> onDebugChange;

    bool debugEnabled = true;
    bool forceUseDebugInBuild = true;

    static DebugManager* Instance();
    // A manager exists, is active and enabled, and both switches are on.
    static bool DebugEnabled();

    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    bool debugWasEnabled = true;
    bool created_ = false;
};

// Index 1 while debug is on, 0 otherwise.
class DebugActivator : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Apply();

    Engine::ScopedConnection<> debugChange_;
};

// Its own object exists only while debug is on.
class Debug_ActivateOnlyInDebug : public Engine::Component {
public:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Apply();

    Engine::ScopedConnection<> debugChange_;
};

// Shows the game's play time every frame, "0:00" style.
class Debug_PlayTime : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;

    // Rounded to a whole number of at least three digits with a colon before the last two:
    // 83.4 gives "0:83", 125.2 gives "1:25".
    static std::string Format(float value);

    void OnFrame() override;
};

}  // namespace GameFramework::SimpleGame
