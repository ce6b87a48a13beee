#pragma once

#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "players/NetworkPlayerController.h"

class TileMarker;
class ContactExplosion;
class VehicleModelInstantiator;
class VehicleSkinItemApplicator;
namespace Quillfern {
class CarModel;
}

// The controller of every car of the game. Tiles are marked only while the match is really being
// played; the car always drives at full throttle while playing (the player steers and jumps),
// stands still while the match start is pending, ignores jumps in its first half second of play,
// and freezes where it is when the level completes.
//
// Every client shows each player's car model: the local player's car shows the selected skin's
// model and publishes its template's name as "PlMo"; another player's car waits for that name and
// loads the template (a name that is no car model is logged and the car keeps its model). A model
// change re-reads the body and wheels in the motor, so the car drives on.
class PlayerControllerVolteka : public GameKit::NetworkPlayerController {
public:
    struct Pose {
        Engine::Vector3 position;
        Engine::Quaternion rotation;
    };

    // A car fell during practice and was put back.
    static inline Engine::Event<PlayerControllerVolteka&> onPlayerDeadWhilePracticing;
    // A car shows a new model copy (the motor has re-read it).
    static inline Engine::Event<PlayerControllerVolteka&> onModelShown;

    // Scene data; found on the car when not set.
    void SetTileMarker(TileMarker* marker);
    void SetContactExplosion(ContactExplosion* explosion);
    void SetSkinItemApplicator(VehicleSkinItemApplicator* applicator);
    void SetModelInstantiator(VehicleModelInstantiator* instantiator);

    // The name of the car model template shown; none without an instantiator or a template.
    std::optional<std::string> GetModelName() const;
    // Shows the car model template named so.
    void SetModel(const std::string& modelName);
    void OnModelChange(Quillfern::CarModel* model);

    // How long a remote car waits for its player's "PlMo" before it starts with the model it has.
    static constexpr float kModelWaitSeconds = 5.f;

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
    void OnPlayerPropertiesUpdated(Net::RoomPlayer& target,
                                   const Net::PropertyTable& changed) override;

protected:
    Engine::Routine C_Start() override;
    void Register() override;
    void Unregister() override;
    void OnUpdatePostBrain() override;
    void OnDead() override;
    void OnLevelCompleted() override;

private:
    bool IsConnectedReadyInRoom() const;
    std::optional<std::string> PublishedModelName() const;

    Engine::Ref<VehicleSkinItemApplicator> _skinItemApplicator;
    Engine::Ref<VehicleModelInstantiator> _modelInstantiator;
    Engine::Event<Quillfern::CarModel*>::Token _modelToken = 0;
    // Set once the start routine has shown the player's model: later "PlMo" changes follow.
    bool _modelSynchronised = false;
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
