/*
 * Turns one figure of the running battle royale mode into the text of a token. Registering hooks
 * the token to the game manager's mode change event and calls Refresh, which picks the figure for
 * _mode, converts it to text and announces it when it differs from _value. Figures that move
 * without a mode change are polled from OnFrame instead. _started keeps OnEnable from registering
 * before the first frame, and _registered pairs each subscription with one removal.
 */
#include "modes/ui/GameModeTextToken.h"

#include <limits>

#include "core/Logger.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/manager/GameManager.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "modes/GameModeBattleRoyale.h"

namespace GameKit {

std::string_view GameModeTextToken::ToString(Mode mode) {
    switch (mode) {
        case Mode::RoundOverRanking:
            return "RoundOverRanking";
        case Mode::RoundNumPlayers:
            return "RoundNumPlayers";
        case Mode::ContinueTimer:
            return "ContinueTimer";
        case Mode::RoundIndex:
            return "RoundIndex";
        case Mode::NumRounds:
            return "NumRounds";
        case Mode::StartMatchTimer:
            return "StartMatchTimer";
        case Mode::RoundNumPlayerRoundOvers:
            return "RoundNumPlayerRoundOvers";
        case Mode::RoundNumPlayerRoundOversTarget:
            return "RoundNumPlayerRoundOversTarget";
        case Mode::RoundNumQualifiedPlayers:
            return "RoundNumQualifiedPlayers";
        case Mode::StartRoundTimer:
            return "StartRoundTimer";
    }
    return "Unknown";
}

void GameModeTextToken::OnFirstFrame() {
    _started = true;
    Register();
}

void GameModeTextToken::OnEnable() {
    if (_started) {
        Register();
    }
}

void GameModeTextToken::OnDisable() {
    Unregister();
}

void GameModeTextToken::OnFrame() {
    if (_refreshOnUpdate) {
        Refresh();
    }
}

void GameModeTextToken::Register() {
    if (_registered) {
        return;
    }
    // The cast also yields null for a manager of another type. Returning before _registered is set
    // means the next OnEnable tries again.
    auto* manager = dynamic_cast<GameManager*>(GameplayManager::InstanceDoNotFind());
    if (manager == nullptr) {
        return;
    }
    _registered = true;
    _gameManager = Engine::Ref<GameManager>(manager);
    // The handler holds a reference it checks on each call rather than a bare this, so an event
    // arriving after the token is gone does nothing.
    const Engine::Ref<GameModeTextToken> self(this);
    _token = manager->onGameModeChange.Add([self] {
        if (GameModeTextToken* me = self.get()) {
            me->Refresh();
        }
    });
    Refresh();
}

void GameModeTextToken::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    if (GameManager* manager = _gameManager.get()) {
        manager->onGameModeChange.Remove(_token);
    }
    _gameManager = {};
}

void GameModeTextToken::Refresh() {
    const GameManager* manager = _gameManager.get();
    // An early return leaves _value and _refreshOnUpdate as they were, so the last text stays when
    // the manager or the battle royale mode is gone.
    if (!_started || manager == nullptr) {
        return;
    }
    const auto* mode = dynamic_cast<const GameModeBattleRoyale*>(manager->gameMode());
    if (mode == nullptr) {
        return;
    }
    // Decided only once a battle royale mode is found, so OnFrame does no polling until a first
    // successful Refresh has run for one of these four modes.
    _refreshOnUpdate = _mode == Mode::ContinueTimer || _mode == Mode::StartMatchTimer ||
                       _mode == Mode::RoundNumPlayerRoundOvers || _mode == Mode::StartRoundTimer;
    std::optional<int> number;
    std::optional<std::string> text;
    switch (_mode) {
        case Mode::RoundOverRanking:
            if (const std::optional<int> rank = mode->roundOverRanking()) {
                text = GameScoreManager::GetRankString(*rank, std::numeric_limits<int>::max());
            }
            break;
        case Mode::RoundNumPlayers:
            number = mode->roundNumPlayers();
            break;
        case Mode::ContinueTimer:
            number = mode->continueTimer();
            break;
        case Mode::RoundIndex:
            number = mode->roundIndex();
            break;
        case Mode::NumRounds:
            number = mode->numRounds();
            break;
        case Mode::StartMatchTimer:
            // A timer that has no value reads as 0, so the token shows "0" rather than taking the
            // error path below.
            number = mode->startMatchTimer().value_or(0);
            break;
        case Mode::RoundNumPlayerRoundOvers:
            number = mode->roundNumPlayerRoundOvers().value_or(0);
            break;
        case Mode::RoundNumPlayerRoundOversTarget:
            number = mode->roundNumPlayerRoundOversTarget();
            break;
        case Mode::RoundNumQualifiedPlayers:
            number = mode->roundNumQualifiedPlayers();
            break;
        case Mode::StartRoundTimer:
            number = mode->startRoundTimer();
            break;
    }
    if (number) {
        text = std::to_string(*number);
    }
    if (!text) {
        Logger::LogError(this, "unimplemented mode: " + std::string(ToString(_mode)));
        return;
    }
    // Polling runs every frame, but listeners hear only real changes: a timer going 5, 5, 4
    // notifies twice. _value is stored first so that a listener reading it gets the new text.
    if (*text != _value) {
        _value = std::move(*text);
        InvokeOnChange();
    }
}

}  // namespace GameKit
