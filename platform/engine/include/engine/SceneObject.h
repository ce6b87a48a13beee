#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Scene.h"

namespace Engine {

class Transform;
class World;

// An object in a scene: a name, tag, layer, active flag, a transform and components.
// Created and owned by the world; code holds references.
class SceneObject : public Object {
public:
    ~SceneObject() override;

    const std::string& Name() const override { return name_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    // Layers 0-31; others are clamped into range with an error line.
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    // Destroy was called (the object goes at the end of the frame) or destruction is under way.
    bool isBeingDestroyed() const { return destroyQueued_ || destroying_; }

    Transform& transform() const { return *transform_; }
    Scene scene() const;
    World& world() const { return *world_; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component), HandlerMaskOf<T>(), ComponentKindOf<T>());
        return ref;
    }

    template <class T>
    T* GetComponent() const {
        if (!MayHave<T>()) {
            return nullptr;
        }
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // Into a list the caller keeps (cleared first), for loops that would allocate each time.
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        out.clear();
        if (!MayHave<T>()) {
            return;
        }
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) {
                out.push_back(t);
            }
        }
    }
    // Depth-first, this object first. Inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class Transform;
    SceneObject(World& world, std::string name);
    // False when no component of T's kind was ever added here (always true for a type of no
    // kind): then there is none to look for.
    template <class T>
    bool MayHave() const {
        constexpr std::uint32_t kind = ComponentKindOf<T>();
        return kind == 0 || (kinds_ & kind) != 0;
    }
    // The walks below an object already known to be active (or with inactive ones counted).
    template <class T>
    void AppendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const;
    template <class T>
    T* FindComponentInChildren(bool includeInactive) const;
    void Attach(std::unique_ptr<Component> component, std::uint32_t handlers, std::uint32_t kinds);

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    // Built by a template or scene builder: handlers wait until the build ends.
    bool awaitingBuild_ = false;
    bool destroyQueued_ = false;
    bool destroying_ = false;
    int sceneHandle_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    // Every kind of component ever added (they stay when the component goes).
    std::uint32_t kinds_ = 0;
};

}  // namespace Engine

#include "engine/Transform.h"

namespace Engine {

template <class T>
T* SceneObject::FindComponentInChildren(bool includeInactive) const {
    if (T* found = GetComponent<T>()) {
        return found;
    }
    for (Transform* child : transform_->children()) {
        const SceneObject& object = child->sceneObject();
        if (!includeInactive && !object.activeSelf_) {
            continue;
        }
        if (T* found = object.template FindComponentInChildren<T>(includeInactive)) {
            return found;
        }
    }
    return nullptr;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) {
        return nullptr;
    }
    return FindComponentInChildren<T>(includeInactive);
}

template <class T>
void SceneObject::AppendComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    // Called on active objects only (unless inactive ones count): a child below is active in
    // the hierarchy exactly when it is active itself.
    if (MayHave<T>()) {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) {
                out.push_back(t);
            }
        }
    }
    for (Transform* child : transform_->children()) {
        const SceneObject& object = child->sceneObject();
        if (includeInactive || object.activeSelf_) {
            object.AppendComponentsInChildren(out, includeInactive);
        }
    }
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) {
        return out;
    }
    // Into one list, in one walk: an arena's ten thousand tiles are searched at every load.
    AppendComponentsInChildren(out, includeInactive);
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t != nullptr; t = t->parent()) {
        const SceneObject& o = t->sceneObject();
        if (!includeInactive && !o.activeInHierarchy()) {
            continue;
        }
        if (T* found = o.template GetComponent<T>()) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace Engine
