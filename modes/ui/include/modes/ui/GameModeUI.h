#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

class GameManager;
class GameModeBattleRoyale;

// Shows a screen root for one phase of the battle-royale match (or the game's cover), offline,
// online or both. Pressing continue on the level-completed screen hides it until the next change.
class GameModeUI : public Engine::Component {
public:
    enum class Type : std::int32_t {
        None = 0,
        Cover = 1,
        WaitingForPlayers = 2,
        Playing = 3,
        RoundOverEliminated = 4,
        RoundOverQualified = 5,
        MatchOver = 6,
        NotLastRound = 7,
        LastRound = 8,
        WaitPlaying = 9,
    };
    enum class Mode : std::int32_t { All = 0, Offline = 1, Online = 2 };

    // Scene data.
    Engine::Ref<Engine::SceneObject> _root;
    Type _type = Type::None;
    Mode _mode = Mode::All;

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroyed() override;

    void Refresh();

private:
    void Register();
    void Unregister();
    void Bind();
    void Unbind();
    bool Visible() const;

    bool _started = false;
    bool _registered = false;
    Engine::Ref<GameManager> _gameManager;
    Engine::Ref<GameModeBattleRoyale> _gameMode;
    Engine::Event<>::Token _gameStateToken = 0;
    Engine::Event<bool>::Token _continueToken = 0;
    Engine::Event<>::Token _modeChangeToken = 0;
    std::uint64_t _stateToken = 0;
};

// Hides the game framework's own screens while an online match screen applies.
class GameFrameworkUI : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> _root;

    void OnFirstFrame() override { Refresh(); }
    void OnEnable() override;
    void OnDisable() override;

    void Refresh();

private:
    Engine::Event<>::Token _token = 0;
    bool _subscribed = false;
};
