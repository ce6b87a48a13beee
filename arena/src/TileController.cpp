/*
 * Runs one floor tile through a timed cycle: once marked it gains colour, then drops, waits, rises
 * and is idle again. ChangeState applies a state's effects to the renderer, hole trigger and
 * ground collider, while DoUpdate advances time within the state. A tile gets its next DoUpdate by
 * asking the TileManager through ScheduleUpdate, so resting tiles cost no frame work. Progress is
 * kept in one vector, with the phase in x, the colour in y and the progress within the phase in z,
 * and is passed on to the HexTileInstance.
 */
#include "arena/TileController.h"

#include <algorithm>

#include "arena/TileManager.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "gameplay/GameplayManager.h"

namespace {

// Compared with a squared length, so changes shorter than 1e-5 count as none.
constexpr float kSameValues = 1e-10f;

bool IsOpen(TileController::State state) {
    return state == TileController::State::Animating || state == TileController::State::Border;
}

}  // namespace

void TileController::SetGroundCollider(Engine::Collider* collider) {
    _groundCollider = collider;
    // Null keeps the earlier position. A collider must be at its raised height here, since later
    // lowering starts from this position.
    if (collider != nullptr) {
        _groundColliderInitialPosition = collider->transform().localPosition();
    }
}

void TileController::SetDistance(float distance) {
    _distance = distance;
    _sqrDistanceMax = distance * distance;
}

GameKit::HexTileInstance* TileController::hexTileInstance() const {
    if (_hexTileInstance.IsEmpty()) {
        // The instancing adds the component when the template lacks it.
        if (auto* found = sceneObject().GetComponent<GameKit::HexTileInstance>()) {
            _hexTileInstance = found;
        }
    }
    return _hexTileInstance.get();
}

void TileController::OnCreate() {
    _initialPosition = transform().position();
    if (const Engine::Collider* ground = _groundCollider.get()) {
        _groundColliderInitialPosition = ground->transform().localPosition();
    }
    _sqrDistanceMax = _distance * _distance;
}

void TileController::OnEnable() {
    if (TileManager* manager = TileManager::Instance()) {
        _tileManager = manager;
        manager->Add(this);
    } else {
        _levelCompletedToken =
            GameKit::GameplayManager::onLevelCompleted.Add([this] { OnLevelCompleted(); });
    }
    SetInitialState();
}

void TileController::OnFirstFrame() {
    // Until this is set, SetInitialState yields Off, so the call from OnEnable before the first
    // frame can't open or idle the tile.
    _started = true;
    SetInitialState();
}

void TileController::OnDisable() {
    ChangeState(State::Off, true);
    if (TileManager* manager = _tileManager.get()) {
        manager->Remove(this);
    }
    _tileManager.Reset();
    // Zero means no subscription was made, as when a manager passes the event on.
    if (_levelCompletedToken != 0) {
        GameKit::GameplayManager::onLevelCompleted.Remove(_levelCompletedToken);
        _levelCompletedToken = 0;
    }
}

void TileController::SetInitialState() {
    State initial = State::Off;
    if (_started && isActiveAndEnabled()) {
        const GameKit::HexTile* hexTile = _hexTile.get();
        initial = hexTile != nullptr && hexTile->isBorder ? State::Border : State::Idle;
    }
    ChangeState(initial, true);
}

void TileController::OnLevelCompleted() {
    _frozen = true;
}

void TileController::Mark(Engine::Component* instigator) {
    if (_frozen || _state != State::Idle) {
        return;
    }
    // Held apart because ChangeState resets _instigator before it enters Pending.
    _newInstigator = instigator;
    ChangeState(State::Pending);
}

void TileController::ScheduleUpdate() {
    if (TileManager* manager = _tileManager.get()) {
        manager->NeedsUpdate(this);
    }
}

void TileController::SetPartActive(const Engine::Component* part, bool active) {
    // A part on the tile's own object is left alone: deactivating that object would switch off the
    // tile itself.
    if (part != nullptr && &part->sceneObject() != &sceneObject()) {
        part->sceneObject().SetActive(active);
    }
}

void TileController::ChangeState(State newState, bool force) {
    if (!force && newState == _state) {
        return;
    }
    // Animating keeps these, so the colour reached while pending carries on into the drop; the
    // other states start from zero.
    Engine::Vector4 values = _values;
    _instigator.Reset();
    _state = newState;
    _stateStartTime = Engine::Time::time();
    switch (newState) {
        case State::Pending:
            _instigator = std::move(_newInstigator);
            _newInstigator.Reset();
            values = Engine::Vector4::zero();
            ScheduleUpdate();
            break;
        case State::Animating:
            ScheduleUpdate();
            break;
        default:
            values = Engine::Vector4::zero();
            break;
    }
    const bool open = IsOpen(newState);
    SetPartActive(_renderer.get(),
                  !_started || (newState != State::Off && newState != State::Border));
    SetPartActive(_holeTrigger.get(), open);
    if (Engine::Collider* ground = _groundCollider.get()) {
        // Placed first: a collider switched on where it belongs goes into the physics world
        // once, instead of being put in and then moved.
        const Engine::Vector3 lowered(0.f, open ? -_distance : 0.f, 0.f);
        // Offset from the initial position, so repeated changes don't add up.
        ground->transform().SetLocalPosition(_groundColliderInitialPosition + lowered);
        SetPartActive(ground, newState != State::Off);
    }
    SetInstanceValues(values);
    // Raised last, when listeners find the colliders and values already switched.
    if (newState == State::Animating && _started) {
        onDrop.Invoke(*this);
    }
}

void TileController::DoUpdate() {
    if (!isActiveAndEnabled() || _frozen) {
        return;
    }
    const float elapsed = Engine::Time::time() - _stateStartTime;
    float x = _values.x;
    float y = _values.y;
    float z = _values.z;
    const float w = _values.w;
    // With 1 s down, 2 s waiting and 1 s up, 2.5 s elapsed gives the wait phase at (2.5 - 1) / 2 =
    // 0.75, and 4 s ends the cycle. Testing the latest phase first skips a phase of zero length
    // before its division is reached.
    if (_state == State::Animating) {
        const float d = _downDuration;
        const float dw = d + _waitDuration;
        if (elapsed >= dw + _upDuration) {
            ChangeState(State::Idle);
            return;
        }
        if (elapsed >= dw) {
            x = kPhaseRise;
            z = (elapsed - dw) / _upDuration;
        } else if (elapsed >= d) {
            x = kPhaseWait;
            z = (elapsed - d) / _waitDuration;
        } else {
            x = kPhaseDrop;
            z = elapsed / d;
        }
    } else if (_state == State::Pending &&
               (elapsed >= _timeout || IsFarFromInstigator(_sqrDistanceMax))) {
        // ChangeState has already scheduled the next update, which is where the drop phase is
        // first written.
        ChangeState(State::Animating);
        return;
    }
    if (y < 1.f) {
        y = std::min(y + Engine::Time::deltaTime() / _colorDuration, 1.f);
    }
    SetInstanceValues({x, y, z, w});
    ScheduleUpdate();
}

bool TileController::IsFarFromInstigator(float sqrDistanceMax) const {
    const Engine::Component* instigator = _instigator.get();
    // With no instigator only the timeout can open the tile.
    if (instigator == nullptr) {
        return false;
    }
    return (instigator->transform().position() - _initialPosition).SqrMagnitude() >= sqrDistanceMax;
}

void TileController::SetInstanceValues(const Engine::Vector4& values) {
    // Capped before comparing: a full colour then stays unchanged instead of being rewritten
    // (as 0.99) every frame.
    Engine::Vector4 stored = values;
    stored.y = std::min(stored.y, kMaxStoredValue);
    stored.z = std::min(stored.z, kMaxStoredValue);
    if ((stored - _values).SqrMagnitude() < kSameValues) {
        return;
    }
    // Kept even when there is no instancing, because DoUpdate reads its progress back from here.
    _values = stored;
    GameKit::HexTileInstance* instance = hexTileInstance();
    if (instance != nullptr && instance->instancing() != nullptr) {
        instance->SetInstanceValues(_values);
    }
}
