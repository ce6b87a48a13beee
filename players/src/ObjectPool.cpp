/*
 * Reuses scene objects by template name rather than creating one for each spawn. entries_ records,
 * by instance id, which template an object came from and whether it is out, while free_ lists the
 * idle ones per template. Spawn takes from free_ or instantiates, Despawn puts back, and Prewarm
 * fills the list ahead of demand. ObjectDestroyed removes a destroyed object from both, so the two
 * stay in step.
 */
#include "players/platform/ObjectPool.h"

#include "engine/Transform.h"

namespace Engine {

// Adds the pool to the world on first use, whereas Find returns null when there is none yet.
ObjectPool& ObjectPool::Of(World& world) {
    if (ObjectPool* pool = world.GetSystem<ObjectPool>()) {
        return *pool;
    }
    return world.AddSystem<ObjectPool>(world);
}

ObjectPool* ObjectPool::Find(const World& world) {
    return world.GetSystem<ObjectPool>();
}

void ObjectPool::Notify(SceneObject& object, bool spawned) {
    const Ref<SceneObject> alive(object);
    for (IPoolable* poolable : object.GetComponents<IPoolable>()) {
        if (spawned) {
            poolable->OnSpawned();
        } else {
            poolable->OnDespawned();
        }
        // A callback may destroy the object, and its remaining components must not be called after
        // that.
        if (!alive) {
            return;
        }
    }
}

SceneObject* ObjectPool::Spawn(const std::string& templateName, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    SceneObject* object = nullptr;
    auto& available = free_[templateName];
    // Takes the most recently returned object first and discards references that no longer
    // resolve. With a live A and a dead B at the back, B is popped as null and the loop goes on to
    // A.
    while (object == nullptr && !available.empty()) {
        object = available.back().get();
        available.pop_back();
    }
    if (object != nullptr) {
        object->transform().SetParent(parent, false);
        // Set after parenting, so the new parent cannot shift the requested pose. Activation
        // follows last, so code that runs on enable already sees the object in place.
        object->transform().SetPositionAndRotation(position, rotation);
        object->SetActive(true);
    } else {
        object = world_.templates().Instantiate(templateName, position, rotation, parent);
        if (object == nullptr) {
            return nullptr;
        }
    }
    Entry& entry = entries_[object->GetInstanceId()];
    entry.templateName = templateName;
    entry.spawned = true;
    const Ref<SceneObject> alive(object);
    Notify(*object, true);
    // Null if an OnSpawned callback destroyed the object.
    return alive.get();
}

bool ObjectPool::Despawn(SceneObject& object) {
    const auto it = entries_.find(object.GetInstanceId());
    // Refuses objects this pool does not know and ones already returned, so nothing enters free_
    // twice.
    if (it == entries_.end() || !it->second.spawned || object.isBeingDestroyed()) {
        return false;
    }
    // Cleared before the callbacks, so a nested Despawn from OnDespawned returns false instead of
    // recursing.
    it->second.spawned = false;
    // Copied because a callback may destroy the object, which erases the entry and invalidates the
    // iterator.
    const std::string name = it->second.templateName;
    const Ref<SceneObject> alive(object);
    Notify(object, false);
    if (!alive) {
        return true;
    }
    object.SetActive(false);
    free_[name].emplace_back(object);
    return true;
}

void ObjectPool::Prewarm(const std::string& templateName, int count) {
    for (int i = 0; i < count; ++i) {
        SceneObject* object = world_.templates().Instantiate(templateName);
        if (object == nullptr) {
            return;
        }
        // Recorded as not spawned, and no poolable callback runs: the first one comes with Spawn.
        entries_[object->GetInstanceId()] = Entry{templateName, false};
        object->SetActive(false);
        free_[templateName].emplace_back(object);
    }
}

bool ObjectPool::IsPooled(const SceneObject& object) const {
    return entries_.contains(object.GetInstanceId());
}

bool ObjectPool::IsSpawned(const SceneObject& object) const {
    const auto it = entries_.find(object.GetInstanceId());
    return it != entries_.end() && it->second.spawned;
}

int ObjectPool::availableCount(const std::string& templateName) const {
    const auto it = free_.find(templateName);
    if (it == free_.end()) {
        return 0;
    }
    int count = 0;
    for (const auto& ref : it->second) {
        // Dead references can still sit in the list, so its size alone could be too high.
        count += ref.IsLive() ? 1 : 0;
    }
    return count;
}

int ObjectPool::spawnedCount(const std::string& templateName) const {
    int count = 0;
    for (const auto& [id, entry] : entries_) {
        count += entry.spawned && entry.templateName == templateName ? 1 : 0;
    }
    return count;
}

void ObjectPool::ObjectDestroyed(Object& object) {
    if (entries_.erase(object.GetInstanceId()) == 0) {
        return;
    }
    for (auto& [name, list] : free_) {
        std::erase_if(list, [&object](const Ref<SceneObject>& ref) {
            return ref.id() == object.GetInstanceId();
        });
    }
}

}  // namespace Engine
