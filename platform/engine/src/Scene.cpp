/*
 * Answers queries about a scene by looking its integer handle up in the current world on each
 * call, so a handle whose data is gone gives neutral results.
 */
#include "engine/Scene.h"

#include "SceneData.h"
#include "engine/World.h"

namespace Engine {

namespace {
// Null without a current world or for handle 0; callers turn null into -1, 0 or an empty result.
detail::SceneData* DataOf(int handle) {
    World* world = World::CurrentOrNull();
    return world == nullptr || handle == 0 ? nullptr : world->sceneData(handle);
}
}  // namespace

bool Scene::IsValid() const {
    return DataOf(handle_) != nullptr;
}

int Scene::buildIndex() const {
    auto* data = DataOf(handle_);
    return data == nullptr ? -1 : data->buildIndex;
}

std::string Scene::name() const {
    auto* data = DataOf(handle_);
    return data == nullptr ? std::string() : data->name;
}

std::vector<SceneObject*> Scene::GetRootObjects() const {
    auto* data = DataOf(handle_);
    return data == nullptr ? std::vector<SceneObject*>() : data->roots;
}

int Scene::rootCount() const {
    auto* data = DataOf(handle_);
    return data == nullptr ? 0 : static_cast<int>(data->roots.size());
}

}  // namespace Engine
