/*
 * Shows or hides scene objects according to the state of a battle royale game. GameModeUI
 * subscribes in layers: the framework and gameplay events and the game manager in Register, then
 * the manager's current mode in Bind, which runs again at each mode change. These handlers end in
 * Refresh, which applies Visible to the root, except the Continue click, which hides the root
 * directly. GameFrameworkUI is simpler: it decides only when the mode announces that a level is
 * about to complete.
 */
#include "modes/ui/GameModeUI.h"

#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/manager/GameManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/NetworkManager.h"

namespace {

using State = GameModeBattleRoyale::State;

// Null both when there is no gameplay manager and when it is of another type, so callers need a
// single check.
GameManager* CurrentGameManager() {
    return dynamic_cast<GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
}

}  // namespace

void GameModeUI::OnFirstFrame() {
    _started = true;
    Register();
}

void GameModeUI::OnEnable() {
    if (_started) {
        Register();
    }
}

void GameModeUI::OnDisable() {
    Unregister();
}

void GameModeUI::OnDestroyed() {
    Unregister();
}

// OnFirstFrame and OnEnable can both lead here, and the guard keeps the handlers from being added
// twice, which would lose the first tokens and leave those handlers in place.
void GameModeUI::Register() {
    if (_registered || !_started) {
        return;
    }
    _registered = true;
    const Engine::Ref<GameModeUI> self(this);
    _gameStateToken = GameFramework::Game::onGameStateChange.Add([self] {
        if (GameModeUI* me = self.get()) {
            me->Refresh();
        }
    });
    // Hides the root whatever Visible would say and whatever the flag holds. The next Refresh can
    // show it again if its condition still holds.
    _continueToken = GameKit::GameplayManager::onLevelCompletedClickContinue.Add([self](bool) {
        if (GameModeUI* me = self.get()) {
            if (Engine::SceneObject* root = me->_root.get()) {
                root->SetActive(false);
            }
        }
    });
    if (GameManager* manager = CurrentGameManager()) {
        // Must be stored before Bind, which takes the mode from _gameManager and not from a
        // parameter.
        _gameManager = Engine::Ref<GameManager>(manager);
        _modeChangeToken = manager->onGameModeChange.Add([self] {
            if (GameModeUI* me = self.get()) {
                me->Bind();
            }
        });
        Bind();
    } else {
        // Without a manager the state counts as None, so the state types hide, while Cover still
        // follows the framework's game.
        Refresh();
    }
}

// Runs on disable and again on destruction; the flag makes the second call do nothing. The root
// keeps its last visibility.
void GameModeUI::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    GameFramework::Game::onGameStateChange.Remove(_gameStateToken);
    GameKit::GameplayManager::onLevelCompletedClickContinue.Remove(_continueToken);
    if (GameManager* manager = _gameManager.get()) {
        manager->onGameModeChange.Remove(_modeChangeToken);
    }
    _gameManager = {};
    Unbind();
}

void GameModeUI::Bind() {
    // The previous mode's handler has to go before _stateToken is overwritten, or it could no
    // longer be removed and the old mode would keep refreshing this object.
    Unbind();
    GameManager* manager = _gameManager.get();
    auto* mode =
        manager != nullptr ? dynamic_cast<GameModeBattleRoyale*>(manager->gameMode()) : nullptr;
    if (mode != nullptr) {
        _gameMode = Engine::Ref<GameModeBattleRoyale>(mode);
        const Engine::Ref<GameModeUI> self(this);
        _stateToken = mode->onStateChange.Add([self](State) {
            if (GameModeUI* me = self.get()) {
                me->Refresh();
            }
        });
    }
    Refresh();
}

void GameModeUI::Unbind() {
    if (GameModeBattleRoyale* mode = _gameMode.get()) {
        mode->onStateChange.Remove(_stateToken);
    }
    _gameMode = {};
    _stateToken = 0;
}

bool GameModeUI::Visible() const {
    const GameModeBattleRoyale* mode = _gameMode.get();
    const State s = mode != nullptr ? mode->state() : State::None;
    bool visible = false;
    switch (_type) {
        case Type::Cover: {
            const GameFramework::Game* game = GameFramework::Game::Instance();
            visible = game != nullptr && game->IsCover();
            break;
        }
        case Type::WaitingForPlayers:
            visible = s == State::WaitingForPlayers;
            break;
        case Type::Playing:
            visible = s == State::Playing;
            break;
        case Type::RoundOverEliminated:
            visible = s == State::RoundOverEliminated;
            break;
        case Type::RoundOverQualified:
            visible = s == State::RoundOverQualified;
            break;
        case Type::MatchOver:
            visible = s == State::MatchOver;
            break;
        case Type::NotLastRound:
            // isLastRound is optional, and an empty value equals neither false nor true. While it
            // is unknown, both NotLastRound and LastRound stay hidden.
            visible = mode != nullptr && mode->isLastRound() == std::optional<bool>(false);
            break;
        case Type::LastRound:
            visible = mode != nullptr && mode->isLastRound() == std::optional<bool>(true);
            break;
        case Type::WaitPlaying:
            visible = s == State::WaitPlaying;
            break;
        case Type::None:
            visible = false;
            break;
    }
    // The network filter can only narrow the result. For example, Type::Playing with Mode::Online
    // in state Playing is hidden when OfflineMode is true, and any other _mode leaves the result
    // alone.
    if (_mode == Mode::Offline) {
        visible = visible && GameKit::NetworkManager::OfflineMode();
    } else if (_mode == Mode::Online) {
        visible = visible && !GameKit::NetworkManager::OfflineMode();
    }
    return visible;
}

void GameModeUI::Refresh() {
    Engine::SceneObject* root = _root.get();
    if (root == nullptr) {
        return;
    }
    const bool visible = Visible();
    if (root->activeSelf() != visible) {
        root->SetActive(visible);
    }
}

void GameFrameworkUI::OnEnable() {
    if (!_subscribed) {
        _subscribed = true;
        const Engine::Ref<GameFrameworkUI> self(this);
        _token = GameModeBattleRoyale::onPreLevelCompleted.Add([self] {
            if (GameFrameworkUI* me = self.get()) {
                me->Refresh();
            }
        });
    }
}

void GameFrameworkUI::OnDisable() {
    if (_subscribed) {
        _subscribed = false;
        GameModeBattleRoyale::onPreLevelCompleted.Remove(_token);
    }
}

// Here the root is the offline view: connected and playing hides it, offline shows it. MatchOver
// and RoundOverEliminated count as offline even on a live connection, so the root shows then too.
void GameFrameworkUI::Refresh() {
    bool online =
        GameKit::NetworkManager::IsConnectedAndReady() && !GameKit::NetworkManager::OfflineMode();
    if (const GameManager* manager = CurrentGameManager()) {
        if (const auto* mode = dynamic_cast<const GameModeBattleRoyale*>(manager->gameMode())) {
            if (mode->state() == State::MatchOver || mode->state() == State::RoundOverEliminated) {
                online = false;
            }
        }
    }
    if (Engine::SceneObject* root = _root.get()) {
        root->SetActive(!online);
    }
}
