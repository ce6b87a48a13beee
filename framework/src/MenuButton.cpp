/*
 * Ties a scene object's UI control to a handler method: OnCreate finds the control, subscribes to
 * its event and keeps the token, which OnDestroyed needs to unsubscribe. The restart button's
 * handler passes the click on to the game instance, if there is one.
 */
#include "framework/MenuButton.h"

#include "engine/SceneObject.h"
#include "framework/Game.h"

namespace GameFramework::SimpleGame {

void MenuButton::OnCreate() {
    // A repeated call stops here, so the handler is never subscribed twice.
    if (awaken) {
        return;
    }
    awaken = true;
    if (auto* found = sceneObject().GetComponent<Engine::UI::Button>()) {
        button = Engine::Ref<Engine::UI::Button>(found);
        // The callback captures a Ref, not a raw this, and does nothing once get() yields null.
        const Engine::Ref<MenuButton> self(this);
        clickToken = found->onClick().Add([self] {
            if (MenuButton* menuButton = self.get()) {
                menuButton->OnClick();
            }
        });
    }
    // Runs even when no Button was found, so button may still be empty here.
    OnAwake();
}

void MenuButton::OnDestroyed() {
    if (Engine::UI::Button* found = button.get()) {
        found->onClick().Remove(clickToken);
    }
    clickToken = 0;
    if (awaken) {
        OnAwakeEnd();
    }
}

void ToggleButton::OnCreate() {
    if (awaken) {
        return;
    }
    awaken = true;
    if (auto* found = sceneObject().GetComponent<Engine::UI::Toggle>()) {
        button = Engine::Ref<Engine::UI::Toggle>(found);
        const Engine::Ref<ToggleButton> self(this);
        changeToken = found->onValueChanged().Add([self](bool value) {
            if (ToggleButton* toggle = self.get()) {
                toggle->OnValueChange(value);
            }
        });
    }
    OnAwake();
}

void ToggleButton::OnDestroyed() {
    if (Engine::UI::Toggle* found = button.get()) {
        found->onValueChanged().Remove(changeToken);
    }
    changeToken = 0;
}

void RestartButton::OnClick() {
    if (Game* game = Game::Instance()) {
        game->Restart();
    }
}

}  // namespace GameFramework::SimpleGame
