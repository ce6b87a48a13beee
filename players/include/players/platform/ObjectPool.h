#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"
#include "engine/World.h"

namespace Engine {

// Implemented by components on a pooled object's root that want to hear when the pool hands the
// object out or takes it back.
class IPoolable {
public:
    virtual ~IPoolable() = default;
    virtual void OnSpawned() {}
    virtual void OnDespawned() {}
};

// Instances of named templates kept for reuse (effects, networked templates). A returned
// instance is deactivated and handed out again before a new one is built. Instances die with
// their scene like any other object; the pool forgets them then.
class ObjectPool final : public WorldSystem {
public:
    explicit ObjectPool(World& world) : world_(world) {}

    // The world's pool, added on first use.
    static ObjectPool& Of(World& world);
    static ObjectPool* Find(const World& world);

    // An active instance at the pose; none (with the registry's error line) for an unknown
    // template.
    SceneObject* Spawn(const std::string& templateName, const Vector3& position,
                       const Quaternion& rotation, Transform* parent = nullptr);
    // Deactivates the instance until it is spawned again. False for an object the pool did not
    // make or one already returned.
    bool Despawn(SceneObject& object);
    // Builds instances ahead of use, returned at once.
    void Prewarm(const std::string& templateName, int count);

    bool IsPooled(const SceneObject& object) const;
    bool IsSpawned(const SceneObject& object) const;
    int availableCount(const std::string& templateName) const;
    int spawnedCount(const std::string& templateName) const;

    void ObjectDestroyed(Object& object) override;

private:
    struct Entry {
        std::string templateName;
        bool spawned = false;
    };
    static void Notify(SceneObject& object, bool spawned);

    World& world_;
    std::unordered_map<InstanceId, Entry> entries_;
    std::map<std::string, std::vector<Ref<SceneObject>>> free_;
};

}  // namespace Engine
