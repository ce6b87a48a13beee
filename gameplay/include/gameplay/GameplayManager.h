#pragma once

#include "core/Singleton.h"
#include "engine/Event.h"

namespace GameKit {

// The scene's one gameplay manager, whatever its concrete class: four milestones (loaded, local
// player ready, started, level completed), each reached once and in that order until a reset,
// and each announced to the subclass and then to the shared hooks.
class GameplayManager : public Singleton<GameplayManager> {
public:
    // Shared by every gameplay manager: listeners subscribe once and hear the current one.
    static inline Engine::Event<> onLoaded;
    static inline Engine::Event<> onLocalPlayerReady;
    static inline Engine::Event<> onStarted;
    static inline Engine::Event<> onLevelCompleted;
    static inline Engine::Event<bool> onLevelCompletedClickContinue;  // allowInterstitial

    bool isLoaded() const { return _loaded; }
    bool isLocalPlayerReady() const { return _localPlayerReady; }
    bool isStarted() const { return _started; }
    bool isLevelCompleted() const { return _levelCompleted; }

    // The guarded way in: each does nothing unless the earlier milestones are reached and its
    // own is not.
    void SetLoaded();
    void SetLocalPlayerReady();
    void SetStarted();
    void SetLevelCompleted();
    // Back to no milestone at all, without any announcement.
    void ResetStateFlags();
    // When the player leaves the level-completed screen.
    void InvokeLevelCompletedClickContinue(bool allowInterstitial);

protected:
    GameplayManager() = default;

    void OnSingletonAwake() override { Singleton::OnSingletonAwake(); }
    void OnSingletonDestroy() override { Singleton::OnSingletonDestroy(); }

    virtual void OnLoaded() {}
    virtual void OnLocalPlayerReady() {}
    virtual void OnStarted() {}
    virtual void OnLevelCompleted() {}

    // Unguarded marking, for flows that own their order. Clearing is refused with an error line
    // (only ResetStateFlags clears); setting an already set flag does nothing.
    void _isLoaded(bool value);
    void _isLocalPlayerReady(bool value);
    void _isStarted(bool value);
    void _isLevelCompleted(bool value);

private:
    // Double-underscore names are reserved in C++, hence these.
    bool _loaded = false;
    bool _localPlayerReady = false;
    bool _started = false;
    bool _levelCompleted = false;
};

}  // namespace GameKit
