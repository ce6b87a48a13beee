/*
 * Keeps references to a car model's body and four wheels, together with switches for how their
 * rendering is prepared. The inline setters just store values and start no work, so assign parts
 * and switches before the first frame for the setup to see them.
 */
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace GameKit {

// On each car model: names its body and wheels, and prepares their rendering when it starts.
class VehicleModelParts : public Engine::Component {
public:
    // Carries no arguments, and a handler added after the setup has run has missed it.
    Engine::Event<> onSetupBegin;
    Engine::Event<> onSetupEnd;

    // Can be null when no body was assigned, so check before use; the wheel accessors behave
    // alike.
    Engine::Transform* body() const { return _body.get(); }
    Engine::Transform* frontLeftWheel() const { return _frontLeftWheel.get(); }
    Engine::Transform* frontRightWheel() const { return _frontRightWheel.get(); }
    Engine::Transform* backLeftWheel() const { return _backLeftWheel.get(); }
    Engine::Transform* backRightWheel() const { return _backRightWheel.get(); }

    // Scene data.
    void SetBody(Engine::Transform* body) { _body = body; }
    // All four share one type, so swapped arguments still compile; keep the order front left,
    // front right, back left, back right.
    void SetWheels(Engine::Transform* frontLeft, Engine::Transform* frontRight,
                   Engine::Transform* backLeft, Engine::Transform* backRight);
    void SetOverrideRendererProperties(bool value) { _overrideRendererProperties = value; }
    void SetCombineBody(bool value) { _combineBody = value; }
    void SetStaticBatchBody(bool value) { _staticBatchBody = value; }
    void SetStaticBatchWheels(bool value) { _staticBatchWheels = value; }
    void SetEnableInstancingWheels(bool value) { _enableInstancingWheels = value; }

    void OnFirstFrame() override;

private:
    void Setup();
    // Takes a reference, so _body must be checked for null before the call.
    void CombineBody(Engine::Transform& body);

    Engine::Ref<Engine::Transform> _body;
    Engine::Ref<Engine::Transform> _frontLeftWheel;
    Engine::Ref<Engine::Transform> _frontRightWheel;
    Engine::Ref<Engine::Transform> _backLeftWheel;
    Engine::Ref<Engine::Transform> _backRightWheel;
    bool _overrideRendererProperties = true;
    bool _combineBody = true;
    bool _staticBatchBody = true;
    bool _staticBatchWheels = true;
    bool _enableInstancingWheels = true;
};

}  // namespace GameKit
