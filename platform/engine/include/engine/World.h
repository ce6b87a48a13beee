#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Time.h"

namespace Engine {

// A subsystem stepped by the world: physics, rendering, audio, the network client...
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void FrameStart() {}
    // Runs after every component's physics-step handler; delivers its own callbacks.
    virtual void PhysicsStep(float fixedDeltaTime) { (void)fixedDeltaTime; }
    virtual void Render() {}
    // Before objects are finally deleted: drop anything that names them.
    virtual void ObjectDestroyed(Object& object) { (void)object; }
};

namespace detail {
class RoutineScheduler;
struct SceneData;
}  // namespace detail

// Holds everything that exists in a run: scenes, scene objects, the clock, routines. One world is
// current at a time; engine functions without a world argument use it.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();
    static World* CurrentOrNull();

    // A new root object in the active scene (or the scene being built).
    SceneObject& CreateObject(std::string name = "SceneObject", Transform* parent = nullptr);

    // Destruction at the end of the current frame; DestroyImmediate at once. Destroying a scene
    // object destroys its children first.
    void Destroy(Object& object);
    void DestroyImmediate(Object& object);
    // Marks a root object to survive scene loads; non-root objects are refused with a warning.
    bool DontDestroyOnLoad(SceneObject& object);

    // One frame of `deltaTime` seconds of real time.
    void Step(float deltaTime);
    // The quit handler on every component, then everything is destroyed.
    void Quit();
    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    bool hasQuit() const { return quit_; }
    // From the first quit handler on.
    bool quitting() const { return quitting_ || quit_; }

    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    SceneManager& scenes() { return *sceneManager_; }
    TemplateRegistry& templates() { return *templates_; }

    template <class T, class... Args>
    T& AddSystem(Args&&... args) {
        auto system = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *system;
        systemsByType_[std::type_index(typeid(T))] = system.get();
        systems_.push_back(std::move(system));
        return ref;
    }
    template <class T>
    T* GetSystem() const {
        auto it = systemsByType_.find(std::type_index(typeid(T)));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Engine objects that are not in a scene (meshes, materials, textures...), owned by the
    // world and destroyed like scene objects.
    template <class T, class... Args>
    T& CreateAsset(Args&&... args) {
        static_assert(std::is_base_of_v<Object, T>);
        auto asset = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *asset;
        assets_[ref.GetInstanceId()] = std::move(asset);
        return ref;
    }

    // Searches the loaded scenes (persistent one last), depth-first in root order.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        VisitComponents(includeInactive, [&](Component& c) {
            found = dynamic_cast<T*>(&c);
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitComponents(includeInactive, [&](Component& c) {
            if (auto* t = dynamic_cast<T*>(&c)) {
                out.push_back(t);
            }
            return true;
        });
        return out;
    }
    SceneObject* Find(std::string_view name) const;
    SceneObject* FindWithTag(std::string_view tag) const;

    // Transforms whose world pose may have changed (their own change or an ancestor's), each
    // once, since the list was last cleared; dead entries are skipped. Physics reads it so that
    // unmoved colliders cost nothing per step. A system that claims the list clears it itself;
    // unclaimed, the world clears it at the end of every frame.
    const std::vector<Ref<Transform>>& changedTransforms() const { return changedTransforms_; }
    void ClaimChangedTransforms() { changedTransformsClaimed_ = true; }
    void ClearChangedTransforms();

    // Number of live scene objects, prototypes included.
    std::size_t objectCount() const { return objects_.size(); }
    // Components on each per-frame list, for diagnostics and benchmarks.
    std::size_t frameListSize() const;

    // Scene building (scene manager and templates): handlers of objects created meanwhile wait
    // until the outermost build ends.
    void BeginBuild(int sceneHandle);
    void EndBuild();
    int CreateSceneData(std::string name, int buildIndex, bool hidden = false);
    void UnloadSceneData(int handle);
    detail::SceneData* sceneData(int handle) const;
    int activeSceneHandle() const { return activeScene_; }
    int persistentSceneHandle() const { return persistentScene_; }
    const std::vector<int>& sceneOrder() const { return sceneOrder_; }
    detail::RoutineScheduler& routines() { return *routines_; }

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;
    friend class SceneManager;
    friend class TemplateRegistry;

    using Visitor = std::function<bool(Component&)>;
    void VisitComponents(bool includeInactive, const Visitor& visit) const;

    // Brings every component of the subtree in line with its object's activity: creation, enable
    // and disable handlers as needed; routines of inactive objects stop.
    void Sync(SceneObject& root);
    void SyncComponent(Component& component);
    // Runs the disable handler when due; false when the handler destroyed the component.
    bool DisableNow(Component& component);
    void AddToLists(Component& component);
    void RemoveFromLists(Component& component);
    void RunFirstFrameHandlers();
    void RunList(int list);
    void ProcessDestroyQueue();
    void DestroyObjectNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void DeleteObject(SceneObject& object);
    void MoveToScene(SceneObject& root, int sceneHandle);
    void DetachFromParentOrScene(SceneObject& object);
    void DestroyAll();
    void ForEachSystem(const std::function<void(WorldSystem&)>& call);

    Clock clock_;
    std::unique_ptr<SceneManager> sceneManager_;
    std::unique_ptr<TemplateRegistry> templates_;
    std::unique_ptr<detail::RoutineScheduler> routines_;
    std::unordered_map<InstanceId, std::unique_ptr<SceneObject>> objects_;
    std::unordered_map<InstanceId, std::unique_ptr<Object>> assets_;
    std::unordered_map<int, std::unique_ptr<detail::SceneData>> sceneData_;
    std::vector<int> sceneOrder_;
    int nextSceneHandle_ = 1;
    int activeScene_ = 0;
    int persistentScene_ = 0;
    int prototypeScene_ = 0;
    int buildDepth_ = 0;
    int buildScene_ = 0;
    std::vector<Ref<SceneObject>> built_;

    std::vector<Component*> lists_[3];
    bool listHoles_[3] = {false, false, false};
    int iterating_[3] = {0, 0, 0};
    std::vector<Ref<Component>> firstFramePending_;
    std::vector<Ref<Object>> destroyQueue_;
    std::vector<Ref<Transform>> changedTransforms_;
    bool changedTransformsClaimed_ = false;

    std::vector<std::unique_ptr<WorldSystem>> systems_;
    std::unordered_map<std::type_index, WorldSystem*> systemsByType_;
    bool quitRequested_ = false;
    bool quit_ = false;
    bool quitting_ = false;
    World* previous_ = nullptr;
};

// The current world's services, for game code.
SceneObject& CreateSceneObject(std::string name = "SceneObject", Transform* parent = nullptr);
void Destroy(Object* object);
void DestroyImmediate(Object* object);
bool DontDestroyOnLoad(SceneObject* object);
SceneObject* Instantiate(const std::string& templateName, const Vector3& position = {},
                         const Quaternion& rotation = {}, Transform* parent = nullptr);
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return World::Current().FindObjectOfType<T>(includeInactive);
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return World::Current().FindObjectsOfType<T>(includeInactive);
}

}  // namespace Engine
