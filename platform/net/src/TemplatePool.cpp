#include "net/TemplatePool.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace Net {

Engine::SceneObject* DefaultTemplatePool::Instantiate(const std::string& templateId,
                                                      const Engine::Vector3& position,
                                                      const Engine::Quaternion& rotation) {
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr) {
        Engine::Log::Error("DefaultTemplatePool: no world to create '" + templateId + "' in");
        return nullptr;
    }
    // Built inside an outer build and switched off before it ends, so that no handler runs
    // before the client has given the object its identity.
    world->BeginBuild(world->activeSceneHandle());
    Engine::SceneObject* object = world->templates().Instantiate(templateId, position, rotation);
    if (object != nullptr) {
        object->SetActive(false);
    }
    world->EndBuild();
    return object;
}

void DefaultTemplatePool::Destroy(Engine::SceneObject& instance) {
    Engine::Destroy(&instance);
}

}  // namespace Net
