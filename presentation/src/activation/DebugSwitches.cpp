/*
 * Switches objects and activators by a global debug state and prints the play time. DebugManager
 * compares its flag with the last seen value every frame and raises a static event on a change;
 * the listeners then ask DebugEnabled themselves. They also apply the state once when created, as
 * the starting value raises no event.
 */
#include "presentation/activation/DebugSwitches.h"

#include <cmath>
#include <cstdlib>

#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "presentation/activation/Activator.h"

namespace GameFramework::SimpleGame {

DebugManager* DebugManager::Instance() {
    return GameFramework::FindSimpleSingleton<DebugManager>();
}

bool DebugManager::DebugEnabled() {
    // Without a registered manager, or with one that is disabled or inactive, debug counts as off.
    const DebugManager* manager = Instance();
    return manager != nullptr && manager->isActiveAndEnabled() && manager->debugEnabled &&
           manager->forceUseDebugInBuild;
}

void DebugManager::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    debugWasEnabled = debugEnabled;
    GameKit::SimpleSingleton<DebugManager>::Register(*this, true);
}

void DebugManager::OnFrame() {
    if (debugEnabled != debugWasEnabled) {
        // Stored before the event, so the same change is not reported again on the next frame.
        debugWasEnabled = debugEnabled;
        onDebugChange.Invoke();
    }
}

void DebugManager::OnDestroyed() {
    GameKit::SimpleSingleton<DebugManager>::Unregister(*this);
}

void DebugActivator::OnCreate() {
    debugChange_ = Engine::ScopedConnection<>(DebugManager::onDebugChange, [this] { Apply(); });
    Apply();
}

void DebugActivator::OnDestroyed() {
    debugChange_.Disconnect();
}

void DebugActivator::Apply() {
    if (UniActivation::Activator* target = activator.get()) {
        target->SetSelectedIndex(DebugManager::DebugEnabled() ? 1 : 0);
    }
}

void Debug_ActivateOnlyInDebug::OnCreate() {
    // Connected from creation to destruction, not just while enabled, so the object can hide
    // itself and still hear the event that shows it again.
    debugChange_ = Engine::ScopedConnection<>(DebugManager::onDebugChange, [this] { Apply(); });
    Apply();
}

void Debug_ActivateOnlyInDebug::OnDestroyed() {
    debugChange_.Disconnect();
}

void Debug_ActivateOnlyInDebug::Apply() {
    sceneObject().SetActive(DebugManager::DebugEnabled());
}

std::string Debug_PlayTime::Format(float value) {
    // Infinity and NaN have no whole number to round to.
    if (!std::isfinite(value)) {
        return "0:00";
    }
    const long long rounded = std::llround(static_cast<double>(value));
    std::string digits = std::to_string(std::llabs(rounded));
    // At least three digits are needed to leave one before the colon: 7 becomes 007 and then 0:07,
    // and 1234 becomes 12:34.
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    digits.insert(digits.size() - 2, 1, ':');
    // The sign is put back after the split, so -7 gives -0:07.
    return rounded < 0 ? "-" + digits : digits;
}

void Debug_PlayTime::OnFrame() {
    Engine::UI::Text* text = textComponent.get();
    const GameFramework::Game* game = GameFramework::Game::Instance();
    if (text != nullptr && game != nullptr) {
        text->SetText(Format(game->PlayTime()));
    }
}

}  // namespace GameFramework::SimpleGame
