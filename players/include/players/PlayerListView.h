#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "ui/Tween.h"
#include "ui/UIRect.h"

namespace GameKit {

class PlayerController;
class PlayerManager;
class PlayerView;

// The list of name tags on the screen: a tag slides in for every registered car, dead cars'
// tags slide out and the others close the gap after a pause.
class PlayerListView : public Engine::Component {
public:
    static constexpr std::size_t kCapacity = 10;

    PlayerListView() { _playerViews.reserve(kCapacity); }

    // Scene data.
    void SetRoot(Engine::UI::UIRect* root) { _root = Engine::Ref(root); }
    // A template whose root carries the PlayerView (and a UIRect).
    void SetPlayerViewTemplate(std::string templateName) {
        _playerViewTemplate = std::move(templateName);
    }
    void SetPadding(Engine::Vector2 value) { _padding = value; }
    void SetSpacing(Engine::Vector2 value) { _spacing = value; }
    void SetDeadOffset(Engine::Vector2 value) { _deadOffset = value; }
    void SetInitialMove(float duration, Engine::UI::Ease ease) {
        _initialMoveDuration = duration;
        _initialMoveEase = ease;
    }
    void SetMoveDelay(float seconds) { _moveDelay = seconds; }
    void SetMove(float duration, Engine::UI::Ease ease) {
        _moveDuration = duration;
        _moveEase = ease;
    }
    void SetDead(float duration, Engine::UI::Ease ease) {
        _deadDuration = duration;
        _deadEase = ease;
    }

    // Tags in display order.
    std::vector<PlayerView*> playerViews() const;
    // The place of the tag at `index`.
    Engine::Vector2 GetAnchoredPosition(int index) const;

    void OnPlayerAdded(PlayerController& player);
    void OnPlayerRemoved(PlayerController& player);
    void OnPlayerDead();
    void RefreshPositions();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Tag {
        Engine::Ref<PlayerView> view;
        Engine::Ref<PlayerController> player;
        Engine::Event<>::Token deadToken = 0;
    };

    void RemoveAt(std::size_t index);
    static void StopListening(Tag& tag);

    Engine::Ref<Engine::UI::UIRect> _root;
    std::string _playerViewTemplate;
    Engine::Vector2 _padding{};
    Engine::Vector2 _spacing{};
    Engine::Vector2 _deadOffset{};
    float _initialMoveDuration = 1.f;
    Engine::UI::Ease _initialMoveEase = Engine::UI::Ease::OutQuad;
    float _moveDelay = 1.f;
    float _moveDuration = 1.f;
    Engine::UI::Ease _moveEase = Engine::UI::Ease::InOutSine;
    float _deadDuration = 1.f;
    Engine::UI::Ease _deadEase = Engine::UI::Ease::InQuad;
    Engine::Ref<PlayerManager> _playerManager;
    std::vector<Tag> _playerViews;
    bool _doNotRefreshPositions = false;

    Engine::Event<PlayerController&>::Token _addedToken = 0;
    Engine::Event<PlayerController&>::Token _removedToken = 0;
};

}  // namespace GameKit
