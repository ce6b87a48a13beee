/*
 * Passes a Button's events on to an event of its own, a UI button or the log. Each component
 * subscribes in OnCreate to the button it finds then, and stays unconnected when there is none.
 * The listeners capture the component itself, so OnDestroyed has to remove them, using the tokens
 * kept from subscribing.
 */
#include "input/ButtonBridges.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "input/Button.h"
#include "ui/Button.h"

namespace UniButton {

namespace {

Engine::Event<>& NotificationOf(Button& button, ButtonActionTrigger::Kind kind) {
    switch (kind) {
        case ButtonActionTrigger::Kind::Click:
            return button.onClick;
        case ButtonActionTrigger::Kind::Down:
            return button.onDown;
        case ButtonActionTrigger::Kind::Hold:
            return button.onHold;
        case ButtonActionTrigger::Kind::Up:
            // Up shares the final return, which also serves a value outside the enumeration.
            break;
    }
    return button.onUp;
}

// The pointer id the bridge presses UI buttons with, apart from every mouse and finger.
constexpr int kBridgePointerId = -1000;

}  // namespace

void ButtonActionTrigger::OnCreate() {
    Button* target = button.get();
    if (target == nullptr) {
        return;
    }
    // Remembered apart from the public field, which may point to another button by the time the
    // token must be removed.
    listened_ = target;
    token_ = NotificationOf(*target, kind_).Add([this] { onEvent.Invoke(); });
}

void ButtonActionTrigger::OnDestroyed() {
    if (Button* target = listened_.get()) {
        NotificationOf(*target, kind_).Remove(token_);
    }
    listened_.Reset();
}

Engine::UI::PointerEventData& ControlUIButtonWithUniButton::EventData() {
    // Built on first use and then reused, so enter, down, up and click all carry the same pointer
    // id.
    if (!eventData_) {
        eventData_.emplace();
        eventData_->pointerId = kBridgePointerId;
    }
    return *eventData_;
}

void ControlUIButtonWithUniButton::OnCreate() {
    Button* target = button.get();
    if (target == nullptr) {
        return;
    }
    listened_ = target;
    downToken_ = target->onDown.Add([this] {
        if (Engine::UI::Button* ui = uiButton.get()) {
            ui->OnPointerEnter(EventData());
            ui->OnPointerDown(EventData());
        }
    });
    upToken_ = target->onUp.Add([this] {
        if (Engine::UI::Button* ui = uiButton.get()) {
            ui->OnPointerUp(EventData());
        }
    });
    // Button fires onClick before onUp, so the UI button receives down, click, up in that order. A
    // toggle button sends no click.
    clickToken_ = target->onClick.Add([this] {
        if (Engine::UI::Button* ui = uiButton.get()) {
            ui->OnPointerClick(EventData());
        }
    });
}

void ControlUIButtonWithUniButton::OnDestroyed() {
    if (Button* target = listened_.get()) {
        target->onDown.Remove(downToken_);
        target->onUp.Remove(upToken_);
        target->onClick.Remove(clickToken_);
    }
    listened_.Reset();
}

void uniButton_Debug_OnClick::OnCreate() {
    // An unset field falls back to a Button on the same scene object.
    if (button.IsEmpty()) {
        button = sceneObject().GetComponent<Button>();
    }
    Button* target = button.get();
    if (target == nullptr) {
        return;
    }
    listened_ = target;
    token_ =
        target->onClick.Add([this] { Engine::Log::Info("On Click : " + Engine::ToString(this)); });
}

void uniButton_Debug_OnClick::OnDestroyed() {
    if (Button* target = listened_.get()) {
        target->onClick.Remove(token_);
    }
    listened_.Reset();
}

}  // namespace UniButton
