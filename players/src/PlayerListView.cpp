/*
 * Keeps a column of on-screen views in step with the players known to the PlayerManager. Enabling
 * subscribes to the manager and builds a view for each player already there; disabling destroys
 * them all and unsubscribes. Each Tag ties a view to its player and to the token of its onDead
 * handler, and a tag's index in _playerViews decides its place. Death or removal drops the tag,
 * slides its view away and lets the rest close the gap.
 */
#include "players/PlayerListView.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/PlayerController.h"
#include "players/PlayerManager.h"
#include "players/PlayerView.h"

namespace GameKit {

std::vector<PlayerView*> PlayerListView::playerViews() const {
    std::vector<PlayerView*> out;
    for (const Tag& tag : _playerViews) {
        if (PlayerView* view = tag.view.get()) {
            out.push_back(view);
        }
    }
    return out;
}

Engine::Vector2 PlayerListView::GetAnchoredPosition(int index) const {
    // With padding (10, -10) and spacing (0, -50), index 2 lands at (10, -110).
    return _padding + _spacing * static_cast<float>(index);
}

void PlayerListView::OnEnable() {
    _playerManager = Engine::Ref(PlayerManager::Instance());
    PlayerManager* manager = _playerManager.get();
    if (manager == nullptr) {
        return;
    }
    _addedToken = manager->onPlayerAdded.Add([this](PlayerController& p) { OnPlayerAdded(p); });
    _removedToken =
        manager->onPlayerRemoved.Add([this](PlayerController& p) { OnPlayerRemoved(p); });
    // Players who joined before this view was enabled raise no further event, so they are added by
    // hand.
    for (PlayerController* player : manager->players()) {
        OnPlayerAdded(*player);
    }
}

void PlayerListView::OnDisable() {
    for (std::size_t i = _playerViews.size(); i-- > 0;) {
        Tag& tag = _playerViews[i];
        // The handler captures this view list, so it must leave the player's event before the tags
        // are cleared.
        StopListening(tag);
        if (PlayerView* view = tag.view.get()) {
            Engine::SceneObject& object = view->sceneObject();
            object.world().Destroy(object);
        }
    }
    _playerViews.clear();
    if (PlayerManager* manager = _playerManager.get()) {
        manager->onPlayerAdded.Remove(_addedToken);
        manager->onPlayerRemoved.Remove(_removedToken);
    }
    _addedToken = 0;
    _removedToken = 0;
    _playerManager.Reset();
}

void PlayerListView::OnPlayerAdded(PlayerController& player) {
    Engine::UI::UIRect* root = _root.get();
    if (root == nullptr || _playerViewTemplate.empty()) {
        return;
    }
    Engine::SceneObject* object =
        world().templates().Instantiate(_playerViewTemplate, {}, {}, &root->transform());
    if (object == nullptr) {
        return;
    }
    PlayerView* view = object->GetComponent<PlayerView>();
    if (view == nullptr) {
        Logger::LogError(this, "the template " + _playerViewTemplate + " has no PlayerView");
        world().Destroy(*object);
        return;
    }
    Tag tag;
    tag.view = Engine::Ref(view);
    tag.player = Engine::Ref(player);
    tag.deadToken = player.onDead.Add([this] { OnPlayerDead(); });
    // Taken before the push, so the current size is the new view's own index.
    const Engine::Vector2 place = GetAnchoredPosition(static_cast<int>(_playerViews.size()));
    _playerViews.push_back(std::move(tag));
    // The view starts at the place mirrored in y and slides in: for (10, -110) it starts at (10,
    // 110).
    view->SetAnchoredPosition({place.x, -place.y});
    view->Initialize(player);
    view->MoveTo(place, _initialMoveDuration, _initialMoveEase, 0.f, false);
}

void PlayerListView::OnPlayerRemoved(PlayerController& player) {
    const Engine::InstanceId id = player.GetInstanceId();
    for (std::size_t i = 0; i < _playerViews.size(); ++i) {
        // Finds nothing when the player died earlier, since OnPlayerDead has already dropped the
        // tag.
        if (_playerViews[i].player.id() == id) {
            RemoveAt(i);
            RefreshPositions();
            return;
        }
    }
}

void PlayerListView::OnPlayerDead() {
    _doNotRefreshPositions = true;
    // The event names no player, so all tags are checked. Going backwards keeps the indexes still
    // to visit valid after an erase.
    for (std::size_t i = _playerViews.size(); i-- > 0;) {
        const PlayerController* player = _playerViews[i].player.get();
        if (player == nullptr || player->isDead()) {
            RemoveAt(i);
        }
    }
    _doNotRefreshPositions = false;
    RefreshPositions();
}

void PlayerListView::RefreshPositions() {
    if (_doNotRefreshPositions) {
        return;
    }
    for (std::size_t i = 0; i < _playerViews.size(); ++i) {
        if (PlayerView* view = _playerViews[i].view.get()) {
            view->MoveTo(GetAnchoredPosition(static_cast<int>(i)), _moveDuration, _moveEase,
                         _moveDelay, false);
        }
    }
}

void PlayerListView::RemoveAt(std::size_t index) {
    // The tag leaves the list first, so RefreshPositions cannot pull the departing view back into
    // the column. On a death this runs inside the player's onDead, and StopListening removes the
    // handler while that event is being raised.
    Tag tag = std::move(_playerViews[index]);
    _playerViews.erase(_playerViews.begin() + static_cast<std::ptrdiff_t>(index));
    StopListening(tag);
    PlayerView* view = tag.view.get();
    if (view == nullptr) {
        return;
    }
    if (!view->isActiveAndEnabled()) {
        // It cannot slide, so nothing would take it away.
        view->sceneObject().world().Destroy(view->sceneObject());
        return;
    }
    view->MoveTo(view->anchoredPosition() + _deadOffset, _deadDuration, _deadEase, 0.f, true);
}

void PlayerListView::StopListening(Tag& tag) {
    if (PlayerController* player = tag.player.get()) {
        player->onDead.Remove(tag.deadToken);
    }
    tag.deadToken = 0;
}

}  // namespace GameKit
