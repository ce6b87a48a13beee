#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/EventData.h"

namespace Engine::UI {
class Button;
}  // namespace Engine::UI

namespace UniButton {

class Button;

// Forwards one notification of a button to its event list, from creation to destruction.
class ButtonActionTrigger : public Engine::Component {
public:
    enum class Kind { Click, Down, Hold, Up };

    Engine::Ref<Button> button;
    Engine::Event<> onEvent;

    void OnCreate() override;
    void OnDestroyed() override;

protected:
    ButtonActionTrigger(Kind kind, Button* target) : button(target), kind_(kind) {}

private:
    Kind kind_;
    Engine::Ref<Button> listened_;
    Engine::Event<>::Token token_ = 0;
};

class ButtonActionTrigger_OnClick : public ButtonActionTrigger {
public:
    explicit ButtonActionTrigger_OnClick(Button* target = nullptr)
        : ButtonActionTrigger(Kind::Click, target) {}
};
class ButtonActionTrigger_OnDown : public ButtonActionTrigger {
public:
    explicit ButtonActionTrigger_OnDown(Button* target = nullptr)
        : ButtonActionTrigger(Kind::Down, target) {}
};
class ButtonActionTrigger_OnHold : public ButtonActionTrigger {
public:
    explicit ButtonActionTrigger_OnHold(Button* target = nullptr)
        : ButtonActionTrigger(Kind::Hold, target) {}
};
class ButtonActionTrigger_OnUp : public ButtonActionTrigger {
public:
    explicit ButtonActionTrigger_OnUp(Button* target = nullptr)
        : ButtonActionTrigger(Kind::Up, target) {}
};

// Makes a UI button follow a Button: its pressed look on down, back on up, and its own click
// handlers on every click (not on a cancel).
class ControlUIButtonWithUniButton : public Engine::Component {
public:
    ControlUIButtonWithUniButton() = default;
    ControlUIButtonWithUniButton(Button* target, Engine::UI::Button* ui)
        : button(target), uiButton(ui) {}

    Engine::Ref<Button> button;
    Engine::Ref<Engine::UI::Button> uiButton;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::UI::PointerEventData& EventData();

    std::optional<Engine::UI::PointerEventData> eventData_;
    Engine::Ref<Button> listened_;
    Engine::Event<>::Token downToken_ = 0;
    Engine::Event<>::Token upToken_ = 0;
    Engine::Event<>::Token clickToken_ = 0;
};

// Logs "On Click : " and itself on every click of its button (its own object's unless set).
class uniButton_Debug_OnClick : public Engine::Component {
public:
    explicit uniButton_Debug_OnClick(Button* target = nullptr) : button(target) {}

    Engine::Ref<Button> button;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<Button> listened_;
    Engine::Event<>::Token token_ = 0;
};

}  // namespace UniButton
