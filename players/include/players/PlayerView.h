#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "ui/Text.h"
#include "ui/Tween.h"
#include "ui/UIRect.h"

namespace GameKit {

class PlayerController;

// A name tag of the player list: shows one car's nickname and slides on the screen.
class PlayerView : public Engine::Component {
public:
    void SetNicknameText(Engine::UI::Text* text) { _nicknameText = Engine::Ref(text); }
    Engine::UI::Text* nicknameText() const { return _nicknameText.get(); }

    PlayerController* player() const;
    // The unique object id of the car shown; 0 before Initialize.
    Engine::InstanceId playerInstanceId() const { return _playerInstanceId; }

    // Found on first use.
    Engine::UI::UIRect* rectTransform();
    Engine::Vector2 anchoredPosition();
    void SetAnchoredPosition(Engine::Vector2 position);

    // Once only: a second call is refused with an error line and keeps the first car.
    void Initialize(PlayerController& player);
    void Show(PlayerController& player) { Initialize(player); }
    void Uninitialize();

    // Ignored while disabled. Replaces a running move; with `destroy` the tag goes when it
    // arrives.
    void MoveTo(Engine::Vector2 position, float duration, Engine::UI::Ease ease, float delay,
                bool destroy);
    void KillTween(bool complete);
    bool moving() const { return _tween.IsActive(); }

    void OnDisable() override;

private:
    Engine::Ref<Engine::UI::Text> _nicknameText;
    Engine::InstanceId _playerInstanceId = 0;
    Engine::Ref<PlayerController> _player;
    Engine::UI::Tween _tween;
    Engine::Ref<Engine::UI::UIRect> _rectTransform;
};

}  // namespace GameKit
