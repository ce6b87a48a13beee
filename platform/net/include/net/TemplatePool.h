#pragma once

#include <string>

#include "engine/Quaternion.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"

namespace Net {

// Turns a template name into a scene object when the client creates a networked object, and
// removes it again. An instance handed back inactive is set up by the client before it is
// activated, so its components see their identity from their first handler on.
class TemplatePool {
public:
    virtual ~TemplatePool() = default;
    virtual Engine::SceneObject* Instantiate(const std::string& templateId,
                                             const Engine::Vector3& position,
                                             const Engine::Quaternion& rotation) = 0;
    virtual void Destroy(Engine::SceneObject& instance) = 0;
};

// The engine's named templates of the current world; instances come back inactive. Destroying is
// the engine's end-of-frame destruction.
class DefaultTemplatePool : public TemplatePool {
public:
    Engine::SceneObject* Instantiate(const std::string& templateId, const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation) override;
    void Destroy(Engine::SceneObject& instance) override;
};

}  // namespace Net
