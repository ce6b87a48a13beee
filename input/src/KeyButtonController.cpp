/*
 * Drives one button from other sources of input: KeyButtonController polls named inputs, while
 * ButtonHubController follows a group of other buttons. The first works when UpdateController is
 * called, the second through events it subscribes to in OnCreate and drops in OnDestroyed. Both
 * ask the button's own Pressed() before choosing between press and release, and keep no pressed
 * flag of their own.
 */
#include "input/KeyButtonController.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "input/Button.h"
#include "input/InputManager.h"

namespace UniButton {

KeyButtonController::KeyButtonController(Button* button, std::vector<std::string> inputNames)
    : controlledButton(button), keys(std::move(inputNames)) {}

// With buttonEnabled_ cleared, the next UpdateController treats an enabled button as newly
// enabled. A key that is merely still held does not press it again, because a press needs
// GetButtonDown.
void KeyButtonController::Cancel() {
    if (Button* button = controlledButton.get()) {
        button->Cancel();
    }
    buttonEnabled_ = false;
}

void KeyButtonController::UpdateController() {
    Button* button = controlledButton.get();
    if (button == nullptr) {
        return;
    }
    const bool enabled = button->isActiveAndEnabled();
    if (enabled != buttonEnabled_) {
        if (enabled) {
            buttonEnabled_ = true;
        } else {
            Cancel();
        }
    }
    if (!buttonEnabled_) {
        return;
    }
    if (button->Pressed()) {
        // The keys act as one: with two held, letting go of the first keeps the button pressed,
        // and Release comes once neither is held. An empty list counts as not held.
        const bool held = std::any_of(keys.begin(), keys.end(), [](const std::string& name) {
            return InputManager::GetButton(name);
        });
        if (!held) {
            button->Release();
        }
    } else {
        const bool down = std::any_of(keys.begin(), keys.end(), [](const std::string& name) {
            return InputManager::GetButtonDown(name);
        });
        if (down) {
            button->Press();
        }
    }
}

ButtonHubController::ButtonHubController(Button* controlled,
                                         std::vector<Engine::Ref<Button>> inputs)
    : controlledButton(controlled), inputButtons(std::move(inputs)) {}

bool ButtonHubController::Deactivated() const {
    const Button* controlled = controlledButton.get();
    return !isActiveAndEnabled() || controlled == nullptr || !controlled->isActiveAndEnabled();
}

void ButtonHubController::UpdateHub(bool cancel) {
    Button* controlled = controlledButton.get();
    if (controlled == nullptr) {
        return;
    }
    const bool any = std::any_of(inputButtons.begin(), inputButtons.end(), [](const auto& ref) {
        const Button* button = ref.get();
        return button != nullptr && button->Pressed();
    });
    if (controlled->Pressed()) {
        if (any) {
            return;
        }
        // Once no input is pressed, a cancel ends the press for any button type, but a plain
        // release is passed on for ClickButton alone; other types stay pressed.
        if (cancel) {
            controlled->Cancel();
        } else if (controlled->buttonType == Button::EButtonType::ClickButton) {
            controlled->Release();
        }
    } else if (any) {
        controlled->Press();
    }
}

void ButtonHubController::OnCreate() {
    if (Button* controlled = controlledButton.get()) {
        listenedControlled_ = controlled;
        enableToken_ = controlled->onEnable.Add([this] { UpdateHub(false); });
    }
    for (const auto& ref : inputButtons) {
        if (Button* button = ref.get()) {
            const auto token = button->onStateChange.Add([this](Button&, bool cancel) {
                // Input changes are dropped while the hub or its target is inactive; the onEnable
                // handler above catches up by reading the inputs afresh.
                if (!Deactivated()) {
                    UpdateHub(cancel);
                }
            });
            listened_.emplace_back(ref, token);
        }
    }
    // Picks up inputs that were already pressed before the subscriptions existed.
    UpdateHub(false);
}

void ButtonHubController::OnDestroyed() {
    // Goes through the reference saved at subscription, so the token returns to the button that
    // issued it even if controlledButton has changed since.
    if (Button* controlled = listenedControlled_.get()) {
        controlled->onEnable.Remove(enableToken_);
    }
    for (auto& [ref, token] : listened_) {
        if (Button* button = ref.get()) {
            button->onStateChange.Remove(token);
        }
    }
    listened_.clear();
}

}  // namespace UniButton
