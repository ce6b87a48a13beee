#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "players/VehicleModelParts.h"

// On a car model: when its parts are set up, paints the body's renderers with one material drawn
// from the SkinCarManager's list (each copy draws on its own; the paint is not sent to others).
class SkinMaterial : public Engine::Component {
public:
    Engine::Ref<GameKit::VehicleModelParts> _modelParts;

    void OnCreate() override;
    void OnDestroyed() override;
    void OnSetupBegin();

private:
    Engine::Event<>::Token token_ = 0;
};
