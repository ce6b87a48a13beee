#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "progression/vehicles/CarModel.h"

// Shows one car model under its object: a copy of the template set, swapped (old copy destroyed
// at once, then the new one made) when another template is set. Every update announces the copy
// shown, so the car's motor can re-read body and wheels.
class VehicleModelInstantiator : public Engine::Component {
public:
    // The new copy, or null when none.
    Engine::Event<Quillfern::CarModel*> onModelChange;

    // The template (the CarModel of a template's prototype) shown.
    Quillfern::CarModel* modelTemplate() const { return _modelTemplate.get(); }
    // The same template does nothing; null is refused with "model null".
    void SetModelTemplate(Quillfern::CarModel* value);
    Quillfern::CarModel* modelInstance() const { return _modelInstance.get(); }

    // A copy of the template's template under `parent`, keeping the template's local placement.
    template <class T>
    static T* InstantiateTemplate(const T& templateComponent, Engine::Transform& parent);

    void OnFirstFrame() override;

private:
    static Engine::SceneObject* InstantiateObject(const Engine::SceneObject& templateRoot,
                                                  Engine::Transform& parent);
    void UpdateInstance();

    Engine::Ref<Quillfern::CarModel> _modelTemplate;
    Engine::Ref<Quillfern::CarModel> _modelInstanceTemplate;
    Engine::Ref<Quillfern::CarModel> _modelInstance;
};

template <class T>
T* VehicleModelInstantiator::InstantiateTemplate(const T& templateComponent,
                                                 Engine::Transform& parent) {
    Engine::SceneObject* copy = InstantiateObject(templateComponent.sceneObject(), parent);
    return copy != nullptr ? copy->template GetComponent<T>() : nullptr;
}
