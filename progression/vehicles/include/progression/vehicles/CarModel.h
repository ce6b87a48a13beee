#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "progression/skins/SkinUser.h"

namespace Quillfern {

// Marks the root of a car model template and names its parts. The model's name is its
// template's (and so its root object's) name: the name other clients load it by.
class CarModel : public Engine::Component {
public:
    // The model's own skin user: applicators inside the model look their items up there.
    Engine::Ref<UniSkin::SkinUserSimple> modelSkinUser;
    Engine::Ref<Engine::Transform> vehicleModel;
    Engine::Ref<Engine::Transform> body;
    Engine::Ref<Engine::Transform> frontLeftWheel;
    Engine::Ref<Engine::Transform> frontRightWheel;
    Engine::Ref<Engine::Transform> backLeftWheel;
    Engine::Ref<Engine::Transform> backRightWheel;
};

}  // namespace Quillfern
