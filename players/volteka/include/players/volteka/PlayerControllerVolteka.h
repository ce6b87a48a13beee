#pragma once

#include <optional>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "players/NetworkPlayerController.h"

class TileMarker;
class ContactExplosion;

// The controller of every car of the game. Tiles are marked only while the match is really being
// played; the car always drives at full throttle while playing (the player steers and jumps),
// stands still while the match start is pending, ignores jumps in its first half second of play,
// and freezes where it is when the level completes.
class PlayerControllerVolteka : public GameKit::NetworkPlayerController {
public:
    struct Pose {
        Engine::Vector3 position;
        Engine::Quaternion rotation;
    };

    // A car fell during practice and was put back.
    static inline Engine::Event<PlayerControllerVolteka&> onPlayerDeadWhilePracticing;

    // Scene data; found on the car when not set.
    void SetTileMarker(TileMarker* marker);
    void SetContactExplosion(ContactExplosion* explosion);

    // Under the game manager of the battle modes: its started flag; false under the classic flow.
    bool isNewGameManagerPlaying() const;
    bool isPendingStartMatch() const { return _isPendingStartMatch; }
    bool isPracticing() const { return _isPracticing; }
    bool isPlaying() const { return _isPlaying; }
    const std::optional<Pose>& spawnPose() const { return _spawnPose; }

    void TeleportToSpawnPose();
    bool OnKillShouldProceed();
    void OnGameplayManagerStateChange(GameplayManagerVolteka::State state,
                                      GameplayManagerVolteka::State previousState);
    void RefreshGameplayManagerStateCache();

    void OnCreate() override;
    void OnDestroyed() override;
    void OnFirstFrame() override;

protected:
    void Register() override;
    void Unregister() override;
    void OnUpdatePostBrain() override;
    void OnDead() override;
    void OnLevelCompleted() override;

private:
    Engine::Ref<TileMarker> _tileMarker;
    Engine::Ref<ContactExplosion> _contactExplosion;
    std::optional<Pose> _spawnPose;
    bool _isPendingStartMatch = false;
    bool _isPracticing = false;
    bool _isPlaying = false;
    Engine::Ref<GameplayManagerVolteka> _gameplayManagerVolteka;
    Engine::Event<>::Token _stateToken = 0;
    bool _killQuestionSet = false;
};
