#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "render/Material.h"

namespace Quillfern {

// The paints that copied car models with a SkinMaterial draw from. One per scene; a second one
// warns and removes its own scene object.
class SkinCarManager : public Engine::Component {
public:
    static SkinCarManager* Instance();

    const std::vector<Engine::Ref<Engine::Material>>& SkinCar() const { return skinCar; }
    void SetSkinCar(std::vector<Engine::Ref<Engine::Material>> value) {
        skinCar = std::move(value);
    }

    void OnCreate() override;
    void OnDestroyed() override;

    std::vector<Engine::Ref<Engine::Material>> skinCar;

private:
    bool created_ = false;
};

}  // namespace Quillfern
