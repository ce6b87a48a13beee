/*
 * Drives an arcade vehicle as a physics body that carries a separately turned root and model.
 * DoUpdate turns the controller's actions into smoothed targets for speed, strafing and steering
 * and decides on jumps; DoFixedUpdate probes the ground, updates the state, poses the model and
 * applies the forces. Heading lives on the root, while the body supplies position and velocity.
 * Initialize must run first, since it measures offsets used in every physics step. Without
 * authority, only the wheels spin and the root follows the body.
 */
#include "players/PlayerMotorVehicleArcade.h"

#include <cmath>
#include <string>

#include "core/CollisionUtils.h"
#include "core/Logger.h"
#include "core/TimeUtils.h"
#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsListener.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "players/OnCollisionBroadcaster.h"
#include "players/PlayerController.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"
#include "players/VehicleModelParts.h"
#include "render/Renderer.h"

namespace GameKit {

namespace {

using Engine::Quaternion;
using Engine::Vector3;
namespace Mathf = Engine::Mathf;

constexpr float kRadToDeg = 57.29578f;

// Triggers are ignored, so a trigger volume below the car does not count as ground.
bool CastDown(const Vector3& origin, float length, std::uint32_t mask, Engine::RaycastHit& hit) {
    return Engine::Physics::Raycast(origin, Vector3::down(), length, mask,
                                    Engine::QueryTriggerInteraction::Ignore, hit);
}

// The body's solid collider.
Engine::Collider* BodyCollider(const Engine::Rigidbody& body) {
    for (Engine::Collider* collider : body.sceneObject().GetComponents<Engine::Collider>()) {
        if (!collider->isTrigger()) {
            return collider;
        }
    }
    return nullptr;
}

}  // namespace

PlayerMotorVehicleArcade::PlayerMotorVehicleArcade() = default;
PlayerMotorVehicleArcade::~PlayerMotorVehicleArcade() = default;

void PlayerMotorVehicleArcade::SetSettings(PlayerMotorVehicleArcadeSettings* settings) {
    _settings = settings;
}

PlayerMotorVehicleArcadeSettings* PlayerMotorVehicleArcade::settings() const {
    return _settings.get();
}

// Gives callers a reference that needs no null test. When no settings are assigned, one default
// set is built on first use and kept, so the reference outlives the call.
const PlayerMotorVehicleArcadeSettings& PlayerMotorVehicleArcade::Settings() const {
    if (const PlayerMotorVehicleArcadeSettings* settings = _settings.get()) {
        return *settings;
    }
    if (!_fallbackSettings) {
        _fallbackSettings = std::make_unique<PlayerMotorVehicleArcadeSettings>();
    }
    return *_fallbackSettings;
}

VehicleModelParts* PlayerMotorVehicleArcade::parts() const {
    return _parts.get();
}

bool PlayerMotorVehicleArcade::_canJump() const {
    return Settings().canJump;
}

Vector3 PlayerMotorVehicleArcade::VehicleVelocity() const {
    const Engine::Rigidbody* body = _rigidbody();
    return body != nullptr ? body->velocity() : Vector3::zero();
}

float PlayerMotorVehicleArcade::VehicleVelocitySqrMagnitude() const {
    return VehicleVelocity().SqrMagnitude();
}

// ---- lifecycle ----

void PlayerMotorVehicleArcade::OnEnable() {
    Engine::Rigidbody* body = _rigidbody();
    if (body == nullptr) {
        return;
    }
    if (body->sceneObject().activeInHierarchy()) {
        body->WakeUp();
    }
    // Collisions are reported on the body's object, so the motor listens to the broadcaster there.
    if (auto* broadcaster = body->sceneObject().GetComponent<OnCollisionBroadcaster>()) {
        _onCollisionBroadcaster = broadcaster;
        _collisionToken = broadcaster->onCollisionEnter.Add(
            [this](OnCollisionBroadcaster& from, const Engine::Collision& collision) {
                OnCollisionBroadcasterEnter(from, collision);
            });
    }
}

void PlayerMotorVehicleArcade::OnDisable() {
    if (OnCollisionBroadcaster* broadcaster = _onCollisionBroadcaster.get()) {
        broadcaster->onCollisionEnter.Remove(_collisionToken);
    }
    _onCollisionBroadcaster.Reset();
    _collisionToken = 0;
    _jumpPendingContact = false;
    StopTimedBoost();
    StopAllRoutines();
    // A stopped boost routine does not reach its last line, so the flag has to be cleared here.
    _isBoosting = false;
    PlayerMotor::OnDisable();
}

void PlayerMotorVehicleArcade::Initialize(PlayerController& controller) {
    PlayerMotor::Initialize(controller);
    // Starting in Falling lets the first ground hit pass through ChangeState and arm the joker.
    // The field is set directly, so no entry action runs.
    _state = State::Falling;
    SetupBody();
    Setup();
}

void PlayerMotorVehicleArcade::OnModelChange() {
    // A model set before Initialize needs no work here, as Initialize runs Setup itself.
    if (_controller) {
        Setup();
    }
}

// Read while the car stands as it was built: later the root has followed the body about, and
// its position then says where the car went, not how high the root sits above the body. A model
// change must not re-read these (the root would be put below the body by how far it fell).
void PlayerMotorVehicleArcade::SetupBody() {
    if (!_settings) {
        Logger::LogError(this, "Setup: missing settings");
    }
    const PlayerMotorVehicleArcadeSettings& s = Settings();
    _maxSpeed = _defaultMaxSpeed = s.maxSpeed;
    _steering = _defaultSteering = s.steering;
    _bodyTilt = s.vehicleBodyTilt;

    const Engine::Transform* root = _transformRoot();
    // Only the height is kept; RootFollowsBody adds it to the body's position on each step.
    _modelHeightOffGround = {0.f, root != nullptr ? root->localPosition().y : 0.f, 0.f};
    if (const Engine::Transform* modelRoot = _modelRoot()) {
        _rayMaxDistance = Mathf::Abs(modelRoot->localPosition().y);
    }
    if (Engine::Rigidbody* body = _rigidbody()) {
        if (const Engine::Collider* collider = BodyCollider(*body)) {
            if (collider->inWorld()) {
                // Distance from the body's position down to the collider's lowest point: a body at
                // height 1.0 with bounds starting at 0.5 gives 0.5.
                _rigidbodyToColliderBottom = body->position().y - collider->bounds().min().y;
            } else if (const auto* sphere = dynamic_cast<const Engine::SphereCollider*>(collider)) {
                // Out of the world (the car is switched off) the bounds are empty: take the
                // shape itself.
                const Vector3 scale = sphere->transform().lossyScale();
                // A sphere takes its size from the largest axis, but its centre offset from y
                // alone. Radius 0.5, centre y 0.1 and scale (1, 2, 1) give 0.5 * 2 - 0.1 * 2 =
                // 0.8.
                const float largest = Mathf::Max(
                    Mathf::Abs(scale.x), Mathf::Max(Mathf::Abs(scale.y), Mathf::Abs(scale.z)));
                _rigidbodyToColliderBottom =
                    sphere->radius() * largest - sphere->center().y * scale.y;
            }
        }
        // The value -1 leaves the body's own angular drag in place.
        if (s.angularDrag != -1.f) {
            body->SetAngularDrag(s.angularDrag);
        }
    }
}

// The model's own parts, re-read whenever the model changes.
void PlayerMotorVehicleArcade::Setup() {
    const std::string& rootName = transform().root().sceneObject().name();
    Engine::Transform* modelRoot = _modelRoot();
    VehicleModelParts* parts =
        modelRoot != nullptr
            ? modelRoot->sceneObject().GetComponentInChildren<VehicleModelParts>(true)
            : nullptr;
    if (parts == nullptr) {
        Logger::LogError(this, "missing VehicleModelParts: " + rootName);
        return;
    }
    _parts = parts;
    Engine::Transform* model = &parts->transform();
    _vehicleModel = model;

    _container = model->childCount() > 0 ? model->GetChild(0) : nullptr;
    if (const Engine::Transform* container = _container.get()) {
        // The rest position from which DoFixedUpdate lifts the leaning container and to which
        // SetPosition returns it.
        _containerBase = container->localPosition();
    }
    _vehicleBody = parts->body();

    Engine::Transform* frontLeft = parts->frontLeftWheel();
    Engine::Transform* frontRight = parts->frontRightWheel();
    if (frontLeft != nullptr) {
        // Steering turns the wheel's parent while spinning turns the wheel itself, so neither
        // rotation overwrites the other.
        _wheelFrontLeftParent = frontLeft->parent();
        if (const auto* renderer =
                frontLeft->sceneObject().GetComponentInChildren<Engine::Renderer>(true)) {
            _wheelRadius = renderer->bounds().extents.y * 2.f;
        }
    }
    if (frontRight != nullptr) {
        _wheelFrontRightParent = frontRight->parent();
    }
    // Emptied first, so a model change leaves no wheels of the previous model in the list.
    _wheels.clear();
    _wheels.reserve(4);
    for (Engine::Transform* wheel :
         {frontLeft, frontRight, parts->backLeftWheel(), parts->backRightWheel()}) {
        if (wheel != nullptr) {
            _wheels.emplace_back(wheel);
        }
    }
}

// ---- states ----

void PlayerMotorVehicleArcade::ChangeState(State newState) {
    // Entry actions run once per change, so asking for the current state raises no second jump
    // event and stamps no new time.
    if (newState == _state) {
        return;
    }
    const State previous = _state;
    _state = newState;
    switch (newState) {
        case State::Falling:
            // Only leaving the ground without a jump stamps the time. Falling after a jump leaves
            // it empty, so DoUpdate grants no edge jump then.
            if (previous == State::OnGround) {
                _timeLostGround = Engine::Time::time();
            }
            break;
        case State::Jumping:
            _timeLostGround.reset();
            _jumpJoker = false;
            InvokeOnJump();
            break;
        case State::OnGround:
            _timeLostGround.reset();
            // Landing restores the right to a joker but takes away one not used; a new one has to
            // be earned in the air.
            _jumpJokerAllowed = true;
            _jumpJoker = false;
            break;
    }
}

void PlayerMotorVehicleArcade::Jump() {
    // Consumes the request, so one press gives one jump.
    _jumpActionStartTime.reset();
    if (Engine::Rigidbody* body = _rigidbody()) {
        Vector3 velocity = body->velocity();
        // Replaces the vertical speed instead of adding to it: falling at -3 with a jumpVelocity
        // of 8 gives 8, so jumps from the air are as strong as from the ground. Horizontal speed
        // is kept.
        velocity.y = Settings().jumpVelocity;
        body->SetVelocity(velocity);
    }
    ChangeState(State::Jumping);
}

// ---- frame step ----

void PlayerMotorVehicleArcade::DoUpdate(float deltaTime) {
    if (!hasAuthority()) {
        SpinWheels(deltaTime);
        return;
    }
    const PlayerMotorVehicleArcadeSettings& s = Settings();
    if (const PlayerController* controller = _controller.get()) {
        const PlayerActions& actions = controller->actions();
        if (actions.vertical > 0.f) {
            ControlAcceleration(actions.vertical);
        } else if (actions.vertical < 0.f) {
            // The brake takes a positive amount, so an action of -0.5 arrives as 0.5.
            ControlBrake(-actions.vertical);
        }
        if (actions.horizontal != 0.f) {
            ControlTurning(actions.horizontal);
        }
        if (actions.jump) {
            // The time is stored rather than the jump made at once, so a press just before landing
            // still works if the ground is reached within kJumpBuffer.
            _jumpActionStartTime = Engine::Time::time();
        }
    }
    if (TimeUtils::IsElapsedTimeLEqual(_jumpActionStartTime, kJumpBuffer)) {
        if (_state == State::OnGround) {
            Jump();
        } else if (_timeLostGround.has_value()) {
            // Drove off an edge and has not jumped since: however long ago that was.
            Jump();
        } else if (_jumpJoker) {
            // Spending the joker also withdraws the right to another until the car is back on the
            // ground.
            _jumpJokerAllowed = false;
            _jumpJoker = false;
            Jump();
        }
    }
    Accelerate(deltaTime);
    Strafe(deltaTime);
    // Moves part of the way towards the request on each frame: from 0 to a _rotate of 30 with
    // turnLerpSpeed 5 and a frame of 0.02, the first step gives 3.
    _rotateTarget = Mathf::Lerp(_rotateTarget, _rotate, s.turnLerpSpeed * deltaTime);
    _tiltTarget = Mathf::Lerp(_tiltTarget, _rotate, 4.f * deltaTime);
    // Requests last one frame. With no new turning input the targets ease back to zero.
    _rotate = 0.f;
    SpinWheels(deltaTime);
}

void PlayerMotorVehicleArcade::Accelerate(float deltaTime) {
    _speedTarget = Mathf::SmoothStep(_speedTarget, _speed, Settings().acceleration * deltaTime);
    // Cleared once used, so releasing the throttle makes the next frame ease towards zero.
    _speed = 0.f;
}

void PlayerMotorVehicleArcade::Strafe(float deltaTime) {
    _strafeTarget =
        Mathf::SmoothStep(_strafeTarget, _strafeSpeed, Settings().acceleration * deltaTime);
    _strafeSpeed = 0.f;
    _tiltTarget = Mathf::Lerp(_tiltTarget, _strafeTilt, 4.f * deltaTime);
    _strafeTilt = 0.f;
}

void PlayerMotorVehicleArcade::ControlAcceleration(float value) {
    const float v = Mathf::Clamp01(value);
    // While boosting, any forward throttle gives the full boost speed. Otherwise it scales: 0.3 of
    // a _maxSpeed of 50 is 15.
    _speed = _isBoosting ? Settings().boostSpeed : v * _maxSpeed;
}

void PlayerMotorVehicleArcade::ControlBrake(float value) {
    const float v = Mathf::Clamp01(value);
    const PlayerMotorVehicleArcadeSettings& s = Settings();
    // The limit is compared with the squared speed, so a setting of 9 means 3 units per second.
    // Above it the brake subtracts breakSpeed; at or below it the same input asks for reverse.
    if (VehicleVelocitySqrMagnitude() > s.maxSpeedToStartReverse) {
        _speed -= v * s.breakSpeed;
    } else {
        _speed = -v * _maxSpeed;
    }
}

void PlayerMotorVehicleArcade::ControlTurning(float value) {
    const PlayerMotorVehicleArcadeSettings& s = Settings();
    // The threshold is a squared speed as well, about 0.32 units per second. _nearGround comes
    // from the latest physics step.
    if ((s.turnWhenStationary || VehicleVelocitySqrMagnitude() >= 0.1f) &&
        (_nearGround || s.turnInAir)) {
        _rotate = Mathf::Clamp(value, -1.f, 1.f) * _steering;
    }
}

void PlayerMotorVehicleArcade::ControlStrafing(float value) {
    const float v = Mathf::Clamp01(value);
    _strafeSpeed = 2.f * v * Settings().maxStrafingSpeed;
    _strafeTilt = v * _steering;
}

void PlayerMotorVehicleArcade::SpinWheels(float deltaTime) {
    if (_type != Type::TwoWheels && _type != Type::FourWheels) {
        return;
    }
    const Engine::Transform* root = _transformRoot();
    const Engine::Rigidbody* body = _rigidbody();
    if (root == nullptr || body == nullptr) {
        return;
    }
    // Signed speed along the heading, so the wheels turn backwards in reverse and ignore sideways
    // sliding.
    _currentSpeed = Vector3::Dot(root->forward(), body->velocity());
    if (_wheelRadius <= 0.f) {
        return;
    }
    // Distance over radius gives radians: speed 10 for 0.02 seconds on a radius of 0.4 is 0.5, or
    // about 28.6 degrees.
    const float degrees = _currentSpeed * deltaTime / _wheelRadius * kRadToDeg;
    for (const auto& ref : _wheels) {
        if (Engine::Transform* wheel = ref.get()) {
            wheel->Rotate({degrees, 0.f, 0.f}, true);
        }
    }
}

// ---- physics step ----

void PlayerMotorVehicleArcade::RootFollowsBody() {
    Engine::Transform* root = _transformRoot();
    const Engine::Rigidbody* body = _rigidbody();
    if (root != nullptr && body != nullptr) {
        root->SetPosition(body->position() + _modelHeightOffGround);
    }
}

void PlayerMotorVehicleArcade::DoFixedUpdate(float deltaTime) {
    if (!hasAuthority()) {
        RootFollowsBody();
        return;
    }
    Engine::Transform* root = _transformRoot();
    Engine::Rigidbody* body = _rigidbody();
    if (root == nullptr || body == nullptr) {
        return;
    }
    const PlayerMotorVehicleArcadeSettings& s = Settings();
    const float dt = deltaTime;

    // 1-2. Ground under the body. Only the ground layers: the body's own layer number is not
    // a mask and would add unrelated layers to it.
    Engine::RaycastHit probe;
    // The ray starts at the body's position and reaches 0.1 past the collider's bottom: with 0.5
    // measured, it is 0.6 long.
    const bool grounded =
        CastDown(body->position(), _rigidbodyToColliderBottom + 0.1f, s.groundMask, probe);
    // A jump ends when the car stops rising. Until then a ground hit is ignored, as the ray still
    // touches the ground just after take-off. Testing this before the ground allows a landing in
    // the same step.
    if (body->velocity().y <= 0.f && _state == State::Jumping) {
        ChangeState(State::Falling);
    }
    if (grounded && _state == State::Falling) {
        ChangeState(State::OnGround);
    } else if (!grounded && _state == State::OnGround) {
        ChangeState(State::Falling);
    }

    // 3. The joker is earned by a ground contact from above while falling.
    if (_jumpPendingContact) {
        // Dropped whether or not it earns a joker, so an old contact cannot count later. The
        // ground test ran first, so a contact that landed the car finds OnGround here and earns
        // none.
        _jumpPendingContact = false;
        if (_state == State::Falling && _jumpJokerAllowed && !_jumpJoker) {
            _jumpJoker = true;
        }
    }

    // 4. Turn; steering reverses while reversing.
    const Quaternion rotation = root->rotation();
    const float sign = _speedTarget < 0.f ? -1.f : 1.f;
    const float yaw = rotation.EulerAngles().y;
    // Covers a fraction 2 * dt of the requested turn: with _rotateTarget 30 and a step of 0.02,
    // the heading moves 4 percent of 30, or 1.2 degrees. Pitch and roll are drawn to zero.
    root->SetRotation(Quaternion::Slerp(
        rotation, Quaternion::Euler(0.f, yaw + sign * _rotateTarget, 0.f), 2.f * dt));

    // 5. Front wheels steer.
    for (const auto& ref : {_wheelFrontLeftParent, _wheelFrontRightParent}) {
        if (Engine::Transform* pivot = ref.get()) {
            // Wheels show half the steering value, 15 degrees for 30, and keep their own pitch.
            pivot->SetLocalRotation(
                Quaternion::Euler(pivot->localEulerAngles().x, _rotateTarget * 0.5f, 0.f));
        }
    }

    // 6. Body pitch and lean, for show.
    if (Engine::Transform* vehicleBody = _vehicleBody.get();
        vehicleBody != nullptr && s.forwardTilt != 0.f) {
        // forwardTilt is a divisor, hence the zero test above. A _speedTarget of 60 with
        // forwardTilt 20 aims at 3 degrees of pitch; a _rotateTarget of 30 aims at 5 degrees of
        // lean.
        vehicleBody->SetLocalRotation(Quaternion::Slerp(
            vehicleBody->localRotation(),
            Quaternion::Euler(_speedTarget / s.forwardTilt, 0.f, _rotateTarget / 6.f), 4.f * dt));
    }

    // 7. Container lean.
    _bodyTilt = s.twoWheelTilt ? _tiltTarget / -1.5f : 0.f;
    if (Engine::Transform* container = _container.get()) {
        // The lift grows with the lean: a _tiltTarget of 30 gives a _bodyTilt of -20 and raises
        // the container by 0.01. It is added to the rest position, so it does not build up over
        // steps.
        container->SetLocalPosition(_containerBase +
                                    Vector3(0.f, Mathf::Abs(_bodyTilt) / 2000.f, 0.f));
        container->SetLocalRotation(Quaternion::Slerp(
            container->localRotation(), Quaternion::Euler(0.f, _rotateTarget * 0.125f, _bodyTilt),
            10.f * dt));
    }

    // 8. Settle a slow car that is not asked to move.
    if (_speed == 0.f && body->velocity().SqrMagnitude() < 4.f && _state != State::Jumping) {
        body->SetVelocity(Vector3::Lerp(body->velocity(), Vector3::zero(), 2.f * dt));
    }

    // 9. Probes from the root. The near probe's closest hit also answers the shorter one, so one
    // ray serves both.
    const Vector3 rootPosition = root->position();
    const float length = _modelHeightOffGround.y + _rayMaxDistance;
    Engine::RaycastHit hit;
    // The near probe reaches one unit further than the contact length. With a root height of 0.5
    // and _rayMaxDistance 0.4, the length is 0.9: a hit at 1.2 is near the ground but not on it.
    _nearGround = CastDown(rootPosition, length + 1.f, s.groundMask, hit);
    _onGround = _nearGround && hit.distance <= length;
    const Vector3 normal = _nearGround ? hit.normal : Vector3::zero();

    // 10. The model follows the ground's slope and the heading.
    if (Engine::Transform* model = _vehicleModel.get()) {
        const Vector3 up = model->up();
        // The up direction moves towards the ground normal by 8 * dt, 16 percent for a step of
        // 0.02, which smooths edges between slopes. In the air the last tilt is kept.
        const Vector3 v = _nearGround ? Vector3::Lerp(up, normal, 8.f * dt) : up;
        // The heading is applied first and the slope tilt after it, so the car keeps its direction
        // on a slope.
        model->SetRotation(Quaternion::FromToRotation(Vector3::up(), v) *
                           Quaternion::AngleAxis(root->eulerAngles().y, Vector3::up()));
    }

    // 11. Forces, mass ignored.
    const Vector3 forward = root->forward();
    const Vector3 right = root->right();
    // Near the ground the car gets full thrust and strafing. In the air thrust falls to a tenth,
    // strafing stops and the extra gravity from the settings pulls it down.
    if (_nearGround) {
        if (_speedTarget != 0.f) {
            body->AddForce(forward * _speedTarget, Engine::ForceMode::Acceleration);
        }
        if (_strafeTarget != 0.f) {
            body->AddForce(right * _strafeTarget, Engine::ForceMode::Acceleration);
        }
    } else {
        if (_speedTarget != 0.f) {
            body->AddForce(forward * (_speedTarget / 10.f), Engine::ForceMode::Acceleration);
        }
        body->AddForce(Vector3::down() * s.gravity, Engine::ForceMode::Acceleration);
    }

    // 12. Drift: only near the ground is sliding damped.
    Vector3 local = root->InverseTransformDirection(body->velocity());
    // Keeps a share of the sideways speed on each physics step: drift 0 keeps 0.9, drift 0.5 keeps
    // 0.95 and drift 1 keeps all of it.
    local.x *= 0.9f + s.drift / 10.f;
    _localVelocity = local;
    if (_nearGround) {
        body->SetVelocity(root->TransformDirection(local));
    }

    // 13.
    RootFollowsBody();

    // 14. Cancel sliding down a slope sideways to the car.
    if (s.stopSlopeSlide) {
        const Engine::PhysicsWorld* physics = Engine::PhysicsWorld::Find(world());
        const Vector3 gravity = physics != nullptr ? physics->gravity() : Vector3(0.f, -9.81f, 0.f);
        // The first cross product gives the level axis across the slope, and the second, d, points
        // downhill. On a 30 degree slope gravity along d is 9.81 * 0.5, about 4.9. A level root
        // standing across the slope has a right axis that matches d by 0.87, so about 4.2 pushes
        // uphill; facing straight downhill gives no push.
        const Vector3 a = Vector3::Cross(-gravity, normal).Normalized();
        const Vector3 d = Vector3::Cross(a, normal);
        const Vector3 counter = -d * Mathf::Abs(Vector3::Dot(right, d)) * Vector3::Dot(gravity, d);
        // On level ground, or with no ground near, there is no slope direction and no force is
        // added.
        if (counter.SqrMagnitude() > 0.f) {
            body->AddForce(counter, Engine::ForceMode::Acceleration);
        }
    }
}

void PlayerMotorVehicleArcade::OnCollisionBroadcasterEnter(OnCollisionBroadcaster& broadcaster,
                                                           const Engine::Collision& collision) {
    (void)broadcaster;
    const Engine::Collider* other = collision.collider.get();
    // The collider may no longer exist, in which case the object recorded in the collision is
    // used.
    const Engine::SceneObject* object =
        other != nullptr ? &other->sceneObject() : collision.sceneObject.get();
    if (object == nullptr ||
        !CollisionUtils::ContainsLayer(Settings().groundMask, object->layer())) {
        return;
    }
    const Engine::Rigidbody* body = _rigidbody();
    if (body == nullptr) {
        return;
    }
    const Vector3 centre = body->position();
    for (const Engine::ContactPoint& contact : collision.contacts) {
        // A contact counts when it is level with or below the body's position: 0.3 below gives
        // 0.3, while one above gives a negative value. One is enough. The flag waits for
        // DoFixedUpdate, which knows the state.
        if (Vector3::Dot(contact.point - centre, Vector3::down()) >= 0.f) {
            _jumpPendingContact = true;
            return;
        }
    }
}

// ---- placing and boost ----

void PlayerMotorVehicleArcade::Teleport(const Vector3& position, float yaw) {
    SetPosition(position, Quaternion::AngleAxis(yaw, Vector3::up()));
}

void PlayerMotorVehicleArcade::SetPosition(const Vector3& position, const Quaternion& rotation) {
    // Leaving OnGround this way stamps _timeLostGround, which would allow an edge jump after the
    // move, so the reset of that time further down has to come later.
    ChangeState(State::Falling);
    _bodyTilt = 0.f;
    _rotateTarget = 0.f;
    _speed = 0.f;
    _speedTarget = 0.f;
    _currentSpeed = 0.f;
    _strafeSpeed = 0.f;
    _strafeTarget = 0.f;
    _strafeTilt = 0.f;
    _tiltTarget = 0.f;
    _rotate = 0.f;
    _localVelocity = Vector3::zero();
    StopTimedBoost();
    _isBoosting = false;
    _jumpPendingContact = false;
    // No joker can be earned until the car has touched the ground at its new place.
    _jumpJokerAllowed = false;
    _jumpJoker = false;
    _onGround = false;
    _nearGround = false;
    _timeLostGround.reset();
    _jumpActionStartTime.reset();

    Engine::Rigidbody* body = _rigidbody();
    if (body != nullptr) {
        // The body sleeps while it is moved and stopped, and is woken at the end only if its
        // object is active. Its rotation is cleared because the heading belongs to the root.
        body->Sleep();
        body->SetPosition(position);
        body->SetRotation(Quaternion::identity());
        body->transform().SetPositionAndRotation(position, Quaternion::identity());
        body->SetVelocity(Vector3::zero());
        body->SetAngularVelocity(Vector3::zero());
    }
    if (Engine::Transform* container = _container.get()) {
        container->SetLocalPosition(_containerBase);
        container->SetLocalRotation(Quaternion::identity());
    }
    if (Engine::Transform* root = _transformRoot()) {
        // Uses the same height offset as RootFollowsBody, so the root does not jump on the next
        // physics step.
        root->SetPositionAndRotation(position + _modelHeightOffGround, rotation);
    }
    if (body != nullptr && body->sceneObject().activeInHierarchy()) {
        body->WakeUp();
    }
}

void PlayerMotorVehicleArcade::OneShotBoost(float boostLength) {
    // A boost asked for during another is ignored; it neither extends nor restarts the running
    // one.
    if (_isBoosting) {
        return;
    }
    StopTimedBoost();
    _boostRoutine = StartRoutine(C_Boost(boostLength));
}

// Leaves _isBoosting as it is, so a caller that cuts a boost short must clear the flag, as
// OnDisable and SetPosition do.
void PlayerMotorVehicleArcade::StopTimedBoost() {
    if (_boostRoutine.IsRunning()) {
        StopRoutine(_boostRoutine);
    }
    _boostRoutine.Reset();
}

Engine::Routine PlayerMotorVehicleArcade::C_Boost(float boostLength) {
    _isBoosting = true;
    // The flag stays up for the whole wait, and ControlAcceleration reads it on each frame with
    // forward throttle.
    co_await Engine::WaitSeconds{boostLength};
    _isBoosting = false;
}

}  // namespace GameKit
