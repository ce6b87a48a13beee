#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "render/MaterialPropertyBlock.h"

namespace Engine {

class Texture2D;
class World;

// Draw order buckets; queues above kAlphaTestEnd draw back to front after the opaque ones.
namespace RenderQueue {
constexpr int kBackground = 1000;
constexpr int kGeometry = 2000;
constexpr int kAlphaTest = 2450;
constexpr int kAlphaTestEnd = 2500;
constexpr int kTransparent = 3000;
constexpr int kOverlay = 4000;
}  // namespace RenderQueue

// A shader (by name) and the values it is drawn with. The main colour and texture are the
// properties "_Color" (white by default) and "_MainTex".
class Material : public Object {
public:
    explicit Material(std::string shaderName = "Standard");

    const std::string& Name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    const std::string& shaderName() const { return shaderName_; }
    void SetShaderName(std::string name);

    Color color() const { return properties_.GetColor(ColorId()); }
    void SetColor(const Color& color) { properties_.SetColor(ColorId(), color); }
    Texture2D* mainTexture() const { return properties_.GetTexture(MainTexId()); }
    void SetMainTexture(Texture2D* texture) { properties_.SetTexture(MainTexId(), texture); }

    template <class Key>
    void SetFloat(Key key, float value) {
        properties_.SetFloat(key, value);
    }
    template <class Key>
    float GetFloat(Key key) const {
        return properties_.GetFloat(key);
    }
    template <class Key>
    void SetVector(Key key, const Vector4& value) {
        properties_.SetVector(key, value);
    }
    template <class Key>
    Vector4 GetVector(Key key) const {
        return properties_.GetVector(key);
    }
    template <class Key>
    void SetColor(Key key, const Color& value) {
        properties_.SetColor(key, value);
    }
    template <class Key>
    Color GetColor(Key key) const {
        return properties_.GetColor(key);
    }
    template <class Key>
    void SetTexture(Key key, Texture2D* texture) {
        properties_.SetTexture(key, texture);
    }
    template <class Key>
    Texture2D* GetTexture(Key key) const {
        return properties_.GetTexture(key);
    }
    template <class Key>
    bool HasProperty(Key key) const {
        return properties_.Has(key);
    }
    const MaterialPropertyBlock& properties() const { return properties_; }

    // Lets the backend draw renderers sharing this material and a mesh in one instanced call.
    bool enableInstancing() const { return enableInstancing_; }
    void SetEnableInstancing(bool value);
    int renderQueue() const { return renderQueue_; }
    void SetRenderQueue(int queue);

    // Bumped by every change, properties included.
    std::uint64_t version() const { return version_ + properties_.version(); }

    // A new material asset in `world` with the same shader, values and settings.
    Material& Copy(World& world) const;
    Material& Copy() const;
    // Takes over shader, values and settings (not the name).
    void CopyPropertiesFrom(const Material& other);

    static int ColorId();
    static int MainTexId();

private:
    std::string name_;
    std::string shaderName_;
    MaterialPropertyBlock properties_;
    bool enableInstancing_ = false;
    int renderQueue_ = RenderQueue::kGeometry;
    std::uint64_t version_ = 1;
};

}  // namespace Engine
