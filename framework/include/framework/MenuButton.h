#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Button.h"
#include "ui/Toggle.h"

namespace GameFramework::SimpleGame {

// Base of the menus' buttons: the UI button on the same object calls OnClick.
class MenuButton : public Engine::Component {
public:
    Engine::UI::Button* Button() const { return button.get(); }

    void OnCreate() override;
    void OnDestroyed() override;

    virtual void OnClick() {}

protected:
    virtual void OnAwake() {}
    virtual void OnAwakeEnd() {}

    Engine::Ref<Engine::UI::Button> button;
    bool awaken = false;

private:
    Engine::Event<>::Token clickToken = 0;
};

// Base of the menus' toggles: the UI toggle on the same object calls OnValueChange.
class ToggleButton : public Engine::Component {
public:
    Engine::UI::Toggle* Toggle() const { return button.get(); }

    void OnCreate() override;
    void OnDestroyed() override;

    virtual void OnValueChange(bool value) { (void)value; }

protected:
    virtual void OnAwake() {}

    Engine::Ref<Engine::UI::Toggle> button;

private:
    bool awaken = false;
    Engine::Event<bool>::Token changeToken = 0;
};

// Restarts the game.
class RestartButton : public MenuButton {
public:
    void OnClick() override;
};

}  // namespace GameFramework::SimpleGame
