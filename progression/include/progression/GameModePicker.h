#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "framework/MenuButton.h"

namespace GameFramework::SimpleGame::GameMode {

// One toggle of the mode picker: on exactly when its mode is the current one; turning it on
// makes its mode current. Several in one toggle group form the picker.
class SelectModeRadioButton : public ToggleButton {
public:
    std::string gameMode;

    void OnValueChange(bool value) override;

protected:
    void OnAwake() override;
};

// Restarts the game whenever the game mode changes.
class RestartOnGameModeChange : public Engine::Component {
public:
    void OnCreate() override;
    void OnDestroyed() override;

protected:
    // Base: the game's restart.
    virtual void OnGameModeChange();

private:
    Engine::Event<>::Token token = 0;
};

}  // namespace GameFramework::SimpleGame::GameMode
