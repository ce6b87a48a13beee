/*
 * Holds a shader name, draw flags and a property block, with a version counter that lets users
 * notice changes. The flag setters bump it only on a real change.
 */
#include "render/Material.h"

#include "engine/World.h"

namespace Engine {

Material::Material(std::string shaderName) : shaderName_(std::move(shaderName)) {
    // A new material starts out white, so _Color has a value before anyone sets one.
    properties_.SetColor(ColorId(), Color::white());
}

int Material::ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}

int Material::MainTexId() {
    static const int id = Shader::PropertyToID("_MainTex");
    return id;
}

void Material::SetShaderName(std::string name) {
    shaderName_ = std::move(name);
    ++version_;
}

void Material::SetEnableInstancing(bool value) {
    if (enableInstancing_ != value) {
        enableInstancing_ = value;
        ++version_;
    }
}

void Material::SetRenderQueue(int queue) {
    if (renderQueue_ != queue) {
        renderQueue_ = queue;
        ++version_;
    }
}

void Material::CopyPropertiesFrom(const Material& other) {
    if (&other == this) {
        // With our counters at 3 and 5 (sum 8) and the other block at 2, version_ becomes 9 and
        // the sum 11; without the step it would fall to 5.
        return;
    }
    // The copied block brings the other's counter; step past ours so the sum still grows.
    version_ += properties_.version() + 1;
    shaderName_ = other.shaderName_;
    properties_ = other.properties_;
    enableInstancing_ = other.enableInstancing_;
    renderQueue_ = other.renderQueue_;
}

Material& Material::Copy(World& world) const {
    Material& copy = world.CreateAsset<Material>(shaderName_);
    copy.name_ = name_;
    // Replaces the whole block, including the white colour the constructor set. The name is not
    // part of it, hence the line above.
    copy.CopyPropertiesFrom(*this);
    return copy;
}

Material& Material::Copy() const {
    return Copy(World::Current());
}

}  // namespace Engine
