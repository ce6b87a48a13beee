/*
 * Turns pointer presses and releases into game starts, restarts and shared events. OnCreate claims
 * the single instance and prepares the rectangle and pointer catcher. TriggerDown notes what the
 * press may lead to, and TriggerUp acts on those notes and clears them. Listeners and game calls
 * may destroy the button, so both hold a Ref to it and stop once it is dead, and they look the
 * game up again before each use.
 */
#include "framework/GameScreenButton.h"

#include "core/SimpleSingleton.h"
#include "engine/Input.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "ui/Element.h"
#include "ui/Image.h"
#include "ui/UIRect.h"

namespace GameFramework {

using Registry = GameKit::SimpleSingleton<GameScreenButton>;

namespace {
// The press that is still held when the button appears (the one that restarted the scene)
// must not count as a new press.
bool PrimaryPointerHeld() {
    if (Engine::Input::GetMouseButton(0)) {
        return true;
    }
    for (int i = 0; i < Engine::Input::TouchCount(); ++i) {
        const auto phase = Engine::Input::GetTouch(i).phase;
        // Ended and cancelled touches can still be listed in this frame but are no longer held.
        if (phase != Engine::TouchPhase::Ended && phase != Engine::TouchPhase::Canceled) {
            return true;
        }
    }
    return false;
}
}  // namespace

GameScreenButton* GameScreenButton::Instance() {
    return FindSimpleSingleton<GameScreenButton>();
}

void GameScreenButton::OnCreate() {
    if (created) {
        return;
    }
    created = true;
    // A rejected second instance stops here and leaves its object's rectangle and elements
    // untouched.
    if (!Registry::Register(*this, true)) {
        return;
    }
    Engine::SceneObject& object = sceneObject();
    auto* rect = object.GetComponent<Engine::UI::UIRect>();
    if (rect == nullptr) {
        rect = &object.AddComponent<Engine::UI::UIRect>();
    }
    rect->Stretch();
    if (object.GetComponent<Engine::UI::Element>() == nullptr) {
        auto& catcher = object.AddComponent<Engine::UI::Image>();
        catcher.SetColor(Engine::Color{0.f, 0.f, 0.f, 0.f});
    }
    if (PrimaryPointerHeld()) {
        ignoreNextDown = true;
    }
}

void GameScreenButton::OnDestroyed() {
    Registry::Unregister(*this);
}

void GameScreenButton::OnPointerDown(Engine::UI::PointerEventData& data) {
    (void)data;
    pressed = true;
    TriggerDown();
}

void GameScreenButton::OnPointerUp(Engine::UI::PointerEventData& data) {
    (void)data;
    pressed = false;
    TriggerUp();
}

void GameScreenButton::TriggerDown() {
    // Swallows one press whole: no event is raised and no note is taken, so its release cannot
    // restart or start the game. Pressed() still reports it.
    if (ignoreNextDown) {
        ignoreNextDown = false;
        return;
    }
    Engine::Ref<GameScreenButton> self(this);
    // Checked before the game can be started below, so the press that starts it is not reported as
    // one during play. Its release is, if play is still on.
    if (Game* game = Game::Instance(); game != nullptr && game->IsGamePlay()) {
        onDownDuringGamePlay.Invoke();
        if (!self.IsLive()) {
            return;
        }
    }
    // The restart must be allowed at press and at release. With a delay of 0.1 s, a press 0.05 s
    // after game over and a release at 0.2 s do nothing; the player has to press again.
    if (Game* game = Game::Instance(); handleRestart && game != nullptr && game->CanRestart()) {
        restartButtonDown = true;
    }
    if (clickToStart) {
        startButtonDown = true;
    } else if (Game* game = Game::Instance(); game != nullptr && game->IsCover()) {
        game->GameStart();
        if (!self.IsLive()) {
            return;
        }
    }
    onDown.Invoke();
}

void GameScreenButton::TriggerUp() {
    Engine::Ref<GameScreenButton> self(this);
    if (Game* game = Game::Instance(); game != nullptr && game->IsGamePlay()) {
        onUpDuringGamePlay.Invoke();
        if (!self.IsLive()) {
            return;
        }
    }
    if (Game* game = Game::Instance();
        restartButtonDown && handleRestart && game != nullptr && game->CanRestart()) {
        game->Restart();
        if (!self.IsLive()) {
            return;
        }
    }
    if (Game* game = Game::Instance();
        clickToStart && startButtonDown && game != nullptr && game->IsCover()) {
        game->GameStart();
        if (!self.IsLive()) {
            return;
        }
    }
    onUp.Invoke();
    // The notes last for one release, whether or not it led to anything, and are dropped only
    // after the onUp listeners have run.
    if (self.IsLive()) {
        restartButtonDown = false;
        startButtonDown = false;
    }
}

GameScreenButton& CreateGameScreenButtonObject(Engine::SceneObject& parent) {
    Engine::SceneObject& object = Engine::UI::CreateUIObject(parent, "GameScreenButton");
    return object.AddComponent<GameScreenButton>();
}

}  // namespace GameFramework
