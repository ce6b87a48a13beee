/*
 * Builds object trees from named builder functions. Instantiate makes a new tree on each call,
 * while Prototype keeps one per name in a separate scene and returns it again. Both run the
 * builder between BeginBuild and EndBuild and hold the root through a Ref, since the builder may
 * destroy it.
 */
#include "engine/Templates.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace Engine {

void TemplateRegistry::Register(const std::string& name, TemplateBuilder builder) {
    builders_[name] = std::make_shared<const TemplateBuilder>(std::move(builder));
    // The cached prototype came from the replaced builder, so the next Prototype call has to build
    // a new one.
    prototypes_.erase(name);
}

bool TemplateRegistry::Contains(const std::string& name) const {
    return builders_.count(name) != 0;
}

std::vector<std::string> TemplateRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, builder] : builders_) {
        (void)builder;
        names.push_back(name);
    }
    return names;
}

SceneObject* TemplateRegistry::Instantiate(const std::string& name, const Vector3& position,
                                           const Quaternion& rotation, Transform* parent) {
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        Log::Error("Instantiate: no template named '" + name + "'");
        return nullptr;
    }
    // Shares ownership for the length of the call, so a builder that registers its own name again
    // is not destroyed while running.
    const std::shared_ptr<const TemplateBuilder> builder = it->second;
    // A parent's scene comes first, then the scene of a build in progress, then the active one.
    const int scene = parent != nullptr        ? parent->sceneObject().scene().handle()
                      : world_.buildDepth_ > 0 ? world_.buildScene_
                                               : world_.activeSceneHandle();
    world_.BeginBuild(scene);
    SceneObject& root = world_.CreateObject(name, parent);
    // Placed before the builder runs, so the builder already sees the final position.
    root.transform().SetPositionAndRotation(position, rotation);
    Ref<SceneObject> ref(root);
    if (*builder) {
        (*builder)(root);
    }
    world_.EndBuild();
    return ref.get();
}

SceneObject* TemplateRegistry::Prototype(const std::string& name) {
    if (auto it = prototypes_.find(name); it != prototypes_.end() && it->second) {
        return it->second.get();
    }
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        Log::Error("Prototype: no template named '" + name + "'");
        return nullptr;
    }
    const std::shared_ptr<const TemplateBuilder> builder = it->second;
    // Outside any other build so that the prototype's objects stay in the hidden scene.
    const int savedDepth = world_.buildDepth_;
    const int savedScene = world_.buildScene_;
    // Sets the outer build's list aside, so this inner build starts with an empty one; depth,
    // scene and list are put back after EndBuild.
    auto savedBuilt = std::move(world_.built_);
    world_.built_.clear();
    world_.buildDepth_ = 0;
    world_.BeginBuild(world_.prototypeScene_);
    SceneObject& root = world_.CreateObject(name, nullptr);
    Ref<SceneObject> ref(root);
    if (*builder) {
        (*builder)(root);
    }
    world_.EndBuild();
    world_.buildDepth_ = savedDepth;
    world_.buildScene_ = savedScene;
    world_.built_ = std::move(savedBuilt);
    prototypes_[name] = ref;
    return ref.get();
}

}  // namespace Engine
