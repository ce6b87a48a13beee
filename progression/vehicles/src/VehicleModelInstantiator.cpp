/*
 * Keeps the copy shown in step with the template set. SetModelTemplate stores the template and
 * OnFirstFrame covers one held before then; both go through UpdateInstance, which replaces a copy
 * of another template and then raises onModelChange, even when nothing was swapped.
 */
#include "progression/vehicles/VehicleModelInstantiator.h"

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Transform.h"
#include "engine/World.h"

void VehicleModelInstantiator::SetModelTemplate(Quillfern::CarModel* value) {
    // Null is let past this test so that it reaches the error below even while no template is
    // held.
    if (value == _modelTemplate.get() && value != nullptr) {
        return;
    }
    if (value == nullptr) {
        GameKit::Logger::LogError(this, "model null");
        return;
    }
    _modelTemplate = value;
    UpdateInstance();
}

void VehicleModelInstantiator::OnFirstFrame() {
    UpdateInstance();
}

Engine::SceneObject* VehicleModelInstantiator::InstantiateObject(
    const Engine::SceneObject& templateRoot, Engine::Transform& parent) {
    Engine::World& world = parent.sceneObject().world();
    Engine::SceneObject* copy = world.templates().Instantiate(templateRoot.name(), {}, {}, &parent);
    if (copy != nullptr) {
        const Engine::Transform& placement = templateRoot.transform();
        copy->transform().SetLocalPosition(placement.localPosition());
        copy->transform().SetLocalRotation(placement.localRotation());
        copy->transform().SetLocalScale(placement.localScale());
        // The layer comes from the parent, not from the template.
        copy->SetLayer(parent.sceneObject().layer());
    }
    return copy;
}

void VehicleModelInstantiator::UpdateInstance() {
    // Tested before the event is raised, in case destroying or making a copy has destroyed this
    // component too.
    const Engine::Ref<VehicleModelInstantiator> self(this);
    Quillfern::CarModel* instance = _modelInstance.get();
    if (instance != nullptr && _modelInstanceTemplate.get() != _modelTemplate.get()) {
        world().DestroyImmediate(instance->sceneObject());
        instance = nullptr;
        _modelInstance.Reset();
        _modelInstanceTemplate.Reset();
    }
    if (instance == nullptr) {
        if (const Quillfern::CarModel* model = _modelTemplate.get()) {
            instance = InstantiateTemplate(*model, transform());
            // If no copy could be made this stays null: listeners are told null and the next
            // update tries again.
            _modelInstance = instance;
            _modelInstanceTemplate = _modelTemplate;
        }
    }
    if (self) {
        onModelChange.Invoke(instance);
    }
}
