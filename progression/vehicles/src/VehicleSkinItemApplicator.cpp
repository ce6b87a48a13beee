/*
 * Looks up the skin's car model item and passes its template to the VehicleModelInstantiator,
 * which swaps the copy shown.
 */
#include "progression/vehicles/VehicleSkinItemApplicator.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "players/NetworkPlayerController.h"
#include "progression/vehicles/SkinItem_CarModels.h"
#include "progression/vehicles/VehicleModelInstantiator.h"

void VehicleSkinItemApplicator::OnSkinChange() {
    auto* item = GetSkinItem<Quillfern::SkinItem_CarModels>(skinItemName);
    // Without an item the car keeps its present model.
    if (item == nullptr) {
        return;
    }
    const auto* controller =
        sceneObject().GetComponentInParent<GameKit::NetworkPlayerController>(true);
    // A car with no player controller above it counts as local; only a remote player's controller
    // blocks the change.
    if (controller == nullptr || controller->IsLocalPlayer()) {
        OnModelChange(item->carModel.get());
    }
}

void VehicleSkinItemApplicator::OnModelChange(Quillfern::CarModel* model) {
    if (model == nullptr) {
        GameKit::Logger::LogError(this, "OnModelChange: model null");
        return;
    }
    VehicleModelInstantiator* instantiator = _modelInstantiator.get();
    if (instantiator == nullptr) {
        GameKit::Logger::LogError(this, "OnModelChange: _modelInstantiator null");
        return;
    }
    instantiator->SetModelTemplate(model);
}
