#pragma once

#include "engine/Object.h"
#include "progression/skins/SkinItemApplicator.h"

class VehicleModelInstantiator;
namespace Quillfern {
class CarModel;
}

// Turns the player's skin into the car model of the local player's car; a remote player's car
// is never changed by the local choice.
class VehicleSkinItemApplicator : public UniSkin::SkinItemApplicatorBase {
public:
    Engine::Ref<VehicleModelInstantiator> _modelInstantiator;

    void OnSkinChange() override;
    // Applies the skin's car model now.
    void Refresh() { OnSkinChange(); }
    void OnModelChange(Quillfern::CarModel* model);
};
