/*
 * Tracks four milestones of a match that rise in a fixed order: loaded, local player ready,
 * started, level completed. The public setters ignore a call that comes too early or twice;
 * otherwise a private setter raises the flag, runs the virtual hook and then the event.
 * ResetStateFlags lowers all four without telling anybody.
 */
#include "gameplay/GameplayManager.h"

#include "core/Logger.h"

namespace GameKit {

void GameplayManager::SetLoaded() {
    if (!_loaded) {
        _isLoaded(true);
    }
}

void GameplayManager::SetLocalPlayerReady() {
    if (_loaded && !_localPlayerReady) {
        _isLocalPlayerReady(true);
    }
}

void GameplayManager::SetStarted() {
    if (_loaded && _localPlayerReady && !_started) {
        _isStarted(true);
    }
}

void GameplayManager::SetLevelCompleted() {
    if (_loaded && _localPlayerReady && _started && !_levelCompleted) {
        _isLevelCompleted(true);
    }
}

void GameplayManager::ResetStateFlags() {
    _loaded = false;
    _localPlayerReady = false;
    _started = false;
    _levelCompleted = false;
}

void GameplayManager::InvokeLevelCompletedClickContinue(bool allowInterstitial) {
    if (!onLevelCompletedClickContinue.Empty()) {
        onLevelCompletedClickContinue.Invoke(allowInterstitial);
    }
}

void GameplayManager::_isLoaded(bool value) {
    if (!value) {
        Logger::LogError(this, "isLoaded: false");
        return;
    }
    if (_loaded) {
        return;
    }
    // Raised before the hook runs, so the hook and the listeners already see the new value, and a
    // nested call returns at once instead of recursing.
    _loaded = true;
    // The hook may destroy this object. The reference lives on the stack, so it can still be asked
    // afterwards whether the event member may be touched.
    Engine::Ref<GameplayManager> self(this);
    OnLoaded();
    if (self.IsLive()) {
        onLoaded.Invoke();
    }
}

void GameplayManager::_isLocalPlayerReady(bool value) {
    if (!value) {
        Logger::LogError(this, "isLocalPlayerReady: false");
        return;
    }
    if (_localPlayerReady) {
        return;
    }
    _localPlayerReady = true;
    Engine::Ref<GameplayManager> self(this);
    OnLocalPlayerReady();
    if (self.IsLive()) {
        onLocalPlayerReady.Invoke();
    }
}

void GameplayManager::_isStarted(bool value) {
    if (!value) {
        Logger::LogError(this, "isStarted: false");
        return;
    }
    // Logs and carries on: the flag still rises. SetStarted checks this first, so the message
    // means that the setter was reached another way.
    if (!_loaded) {
        Logger::LogError(this, "isStarted: not loaded");
    }
    if (_started) {
        return;
    }
    _started = true;
    Engine::Ref<GameplayManager> self(this);
    OnStarted();
    if (self.IsLive()) {
        onStarted.Invoke();
    }
}

void GameplayManager::_isLevelCompleted(bool value) {
    if (!value) {
        Logger::LogError(this, "isLevelCompleted: false");
        return;
    }
    if (!_loaded) {
        Logger::LogError(this, "isLevelCompleted: not loaded");
    }
    if (!_started) {
        Logger::LogError(this, "isLevelCompleted: not started");
    }
    if (_levelCompleted) {
        return;
    }
    _levelCompleted = true;
    Engine::Ref<GameplayManager> self(this);
    OnLevelCompleted();
    if (self.IsLive()) {
        onLevelCompleted.Invoke();
    }
}

}  // namespace GameKit
