#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

class SceneObject;
class Transform;
class World;

// Builds a template's content on a fresh root object (its name and pose already set).
using TemplateBuilder = std::function<void(SceneObject& root)>;

// Named builders for cars, tiles, effects, UI screens... Instantiating runs the builder; handlers
// of the built objects run once the builder returns, so they see the whole template.
class TemplateRegistry {
public:
    explicit TemplateRegistry(World& world) : world_(world) {}
    void Register(const std::string& name, TemplateBuilder builder);
    bool Contains(const std::string& name) const;
    std::vector<std::string> Names() const;

    // Nothing (with an error line) for an unknown name.
    SceneObject* Instantiate(const std::string& name, const Vector3& position = {},
                             const Quaternion& rotation = {}, Transform* parent = nullptr);
    // A built instance that never runs a handler and is never found by searches, for code that
    // reads the template's own fields. Built once, on first use.
    SceneObject* Prototype(const std::string& name);

private:
    World& world_;
    // Shared, so that an instance holds its builder through a build that registers templates
    // without copying it (and what it captured) each time.
    std::map<std::string, std::shared_ptr<const TemplateBuilder>> builders_;
    std::map<std::string, Ref<SceneObject>> prototypes_;
};

}  // namespace Engine
