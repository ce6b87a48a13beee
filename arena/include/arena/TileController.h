#pragma once

#include <cstdint>

#include "arena/HexTile.h"
#include "arena/HexTileInstance.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "physics/Collider.h"
#include "render/Renderer.h"

class TileManager;

// The falling tile: marked by a car, it fades to its marked colour, opens as a hole once the car
// has moved on (or after a timeout), drops, waits, rises and is solid again. Border tiles are
// permanent holes. The per-frame step runs only while the tile is changing, driven by the
// TileManager; the tile material reads the state from the tile's texel.
class TileController : public Engine::Component {
public:
    enum class State : std::int32_t { Off = 0, Idle = 1, Pending = 2, Animating = 3, Border = 4 };

    // A tile of a started arena opened and drops away (sounds listen).
    static inline Engine::Event<TileController&> onDrop;

    // Phase codes of the texel's x channel while open.
    static constexpr float kPhaseDrop = 0.1f;
    static constexpr float kPhaseWait = 0.2f;
    static constexpr float kPhaseRise = 0.3f;
    // The data texture cannot encode 1.
    static constexpr float kMaxStoredValue = 0.99f;

    // Scene data: the tile's parts. The renderer, ground collider and hole trigger sit on child
    // objects of the tile, which are switched on and off.
    void SetHexTile(GameKit::HexTile* hexTile) { _hexTile = hexTile; }
    void SetHexTileInstance(GameKit::HexTileInstance* instance) { _hexTileInstance = instance; }
    void SetRenderer(Engine::Renderer* renderer) { _renderer = renderer; }
    void SetGroundCollider(Engine::Collider* collider);
    void SetHoleTrigger(Engine::Collider* trigger) { _holeTrigger = trigger; }

    // Depth of the lowered ground while open, and the car's distance that opens a pending tile.
    float distance() const { return _distance; }
    void SetDistance(float distance);
    float timeout() const { return _timeout; }
    void SetTimeout(float seconds) { _timeout = seconds; }
    float colorDuration() const { return _colorDuration; }
    void SetColorDuration(float seconds) { _colorDuration = seconds; }
    float downDuration() const { return _downDuration; }
    void SetDownDuration(float seconds) { _downDuration = seconds; }
    float waitDuration() const { return _waitDuration; }
    void SetWaitDuration(float seconds) { _waitDuration = seconds; }
    float upDuration() const { return _upDuration; }
    void SetUpDuration(float seconds) { _upDuration = seconds; }

    // An idle tile that is not frozen becomes pending, remembering the instigator.
    void Mark(Engine::Component* instigator);
    // The single transition; also sets the parts' objects and the texel.
    void ChangeState(State newState, bool force = false);
    // The per-frame step, called only by the manager.
    void DoUpdate();
    // Stores the values (y and z capped) and writes the texel, unless nothing changed.
    void SetInstanceValues(const Engine::Vector4& values);
    // False without a live instigator.
    bool IsFarFromInstigator(float sqrDistanceMax) const;
    // The level is over: the tile keeps its state and no longer changes.
    void OnLevelCompleted();

    GameKit::HexTileInstance* hexTileInstance() const;
    State state() const { return _state; }
    const Engine::Vector4& values() const { return _values; }
    bool frozen() const { return _frozen; }
    bool started() const { return _started; }
    float stateStartTime() const { return _stateStartTime; }
    // Held only while pending.
    Engine::Component* instigator() const { return _instigator.get(); }
    const Engine::Vector3& initialPosition() const { return _initialPosition; }

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;
    void OnDisable() override;

private:
    void SetInitialState();
    void ScheduleUpdate();
    // Switches a part's object; never the tile's own.
    void SetPartActive(const Engine::Component* part, bool active);

    Engine::Ref<GameKit::HexTile> _hexTile;
    mutable Engine::Ref<GameKit::HexTileInstance> _hexTileInstance;
    Engine::Ref<Engine::Renderer> _renderer;
    Engine::Ref<Engine::Collider> _groundCollider;
    Engine::Ref<Engine::Collider> _holeTrigger;
    float _distance = 5.f;
    float _timeout = 5.f;
    float _colorDuration = 0.5f;
    float _downDuration = 2.f;
    float _waitDuration = 1.f;
    float _upDuration = 1.f;
    Engine::Ref<TileManager> _tileManager;
    Engine::Vector3 _initialPosition;
    Engine::Vector3 _groundColliderInitialPosition;
    float _sqrDistanceMax = 25.f;
    State _state = State::Off;
    Engine::Ref<Engine::Component> _newInstigator;
    Engine::Ref<Engine::Component> _instigator;
    float _stateStartTime = 0.f;
    Engine::Vector4 _values;
    bool _started = false;
    bool _frozen = false;
    // Without a manager the tile hears the level's end itself.
    Engine::Event<>::Token _levelCompletedToken = 0;
};
