/*
 * Shows a player's nickname on a UI tag and slides the tag to new anchored positions. Initialize
 * binds one player until Uninitialize, which OnDisable also calls, so a tag can be bound again
 * after being disabled. MoveTo replaces the running tween, so two never pull on the tag at once.
 */
#include "players/PlayerView.h"

#include <algorithm>

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "players/PlayerController.h"

namespace GameKit {

PlayerController* PlayerView::player() const {
    return _player.get();
}

Engine::UI::UIRect* PlayerView::rectTransform() {
    // Looked up on first use and again whenever the cached reference has gone dead.
    if (!_rectTransform.IsLive()) {
        _rectTransform = Engine::Ref(sceneObject().GetComponent<Engine::UI::UIRect>());
    }
    return _rectTransform.get();
}

Engine::Vector2 PlayerView::anchoredPosition() {
    Engine::UI::UIRect* rect = rectTransform();
    return rect != nullptr ? rect->anchoredPosition() : Engine::Vector2{};
}

void PlayerView::SetAnchoredPosition(Engine::Vector2 position) {
    if (Engine::UI::UIRect* rect = rectTransform()) {
        rect->SetAnchoredPosition(position);
    }
}

void PlayerView::Initialize(PlayerController& player) {
    // The id marks the binding, not the reference, so a tag whose player was destroyed still
    // counts as bound.
    if (_playerInstanceId != 0) {
        Logger::LogError(this, "Initialize already called");
        return;
    }
    _playerInstanceId = player.GetInstanceId();
    _player = Engine::Ref(player);
    if (Engine::UI::Text* text = _nicknameText.get()) {
        text->SetText(player.nickname().value_or(std::string()));
    }
}

void PlayerView::Uninitialize() {
    _playerInstanceId = 0;
    _player.Reset();
}

void PlayerView::MoveTo(Engine::Vector2 position, float duration, Engine::UI::Ease ease,
                        float delay, bool destroy) {
    if (!isActiveAndEnabled()) {
        return;
    }
    // Stopped without completing, so the new move starts from where the tag is now.
    KillTween(false);
    Engine::UI::UIRect* rect = rectTransform();
    if (rect == nullptr) {
        return;
    }
    _tween = Engine::UI::TweenAnchoredPosition(*rect, position, std::max(duration, 0.f));
    _tween.SetEase(ease);
    if (delay > 0.f) {
        _tween.SetDelay(delay);
    }
    if (destroy) {
        // The callback holds a reference it can test, because the tag may be gone before the tween
        // ends.
        Engine::Ref<Engine::SceneObject> object(sceneObject());
        _tween.OnComplete([object] {
            if (Engine::SceneObject* tag = object.get()) {
                tag->world().Destroy(*tag);
            }
        });
    }
}

void PlayerView::KillTween(bool complete) {
    _tween.Kill(complete);
    _tween = {};
}

void PlayerView::OnDisable() {
    Uninitialize();
    KillTween(false);
}

}  // namespace GameKit
