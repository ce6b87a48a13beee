/*
 * Listens to the model parts' onSetupBegin from creation to destruction; each time it fires, one
 * random material from the scene's SkinCarManager replaces the materials on the body's renderers.
 */
#include "progression/vehicles/SkinMaterial.h"

#include <vector>

#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "progression/vehicles/SkinCarManager.h"
#include "render/Renderer.h"

void SkinMaterial::OnCreate() {
    if (GameKit::VehicleModelParts* parts = _modelParts.get()) {
        // The handler goes through a Ref and checks it, so a call that finds the component gone
        // does nothing.
        const Engine::Ref<SkinMaterial> self(this);
        token_ = parts->onSetupBegin.Add([self] {
            if (SkinMaterial* paint = self.get()) {
                paint->OnSetupBegin();
            }
        });
    }
}

void SkinMaterial::OnDestroyed() {
    if (GameKit::VehicleModelParts* parts = _modelParts.get()) {
        parts->onSetupBegin.Remove(token_);
    }
    token_ = 0;
}

void SkinMaterial::OnSetupBegin() {
    const Quillfern::SkinCarManager* manager = Quillfern::SkinCarManager::Instance();
    const GameKit::VehicleModelParts* parts = _modelParts.get();
    if (manager == nullptr || manager->SkinCar().empty() || parts == nullptr ||
        parts->body() == nullptr) {
        return;
    }
    const auto& list = manager->SkinCar();
    // With 3 paints the index must be 0, 1 or 2, so this relies on Range leaving out its upper
    // bound; the empty list was turned away above.
    const int index = Engine::Random::Range(0, static_cast<int>(list.size()));
    Engine::Material* drawn = list[static_cast<std::size_t>(index)].get();
    if (drawn == nullptr) {
        return;
    }
    for (Engine::Renderer* renderer :
         parts->body()->sceneObject().GetComponentsInChildren<Engine::Renderer>(false)) {
        const auto& current = renderer->sharedMaterials();
        if (current.empty()) {
            // A renderer without slots ends the pass: the later ones keep their materials.
            return;
        }
        std::vector<Engine::Material*> materials;
        materials.reserve(current.size());
        // The slot count and the empty slots are kept: {A, none, B} becomes {drawn, none, drawn}.
        for (const auto& material : current) {
            materials.push_back(material ? drawn : nullptr);
        }
        renderer->SetSharedMaterials(materials);
    }
}
