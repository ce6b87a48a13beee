#pragma once

#include "engine/Object.h"
#include "progression/skins/SkinItems.h"
#include "progression/vehicles/CarModel.h"

namespace Quillfern {

// A skin's car model: the template (its prototype's CarModel) the car shows.
class SkinItem_CarModels : public UniSkin::SkinItemKind<SkinItem_CarModels, UniSkin::SkinItemBase> {
public:
    Engine::Ref<CarModel> carModel;
    CarModel* GetModel() const { return carModel.get(); }
};

}  // namespace Quillfern
