#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "render/ShaderProperty.h"

namespace Engine {

class Texture2D;

// Named shader values: floats, four-float vectors (colours are vectors too) and textures. Used
// as a material's own values, as per-renderer overrides and as the per-world globals. Textures
// are held by reference: a destroyed texture reads as none.
class MaterialPropertyBlock {
public:
    enum class Kind : std::uint8_t { Float, Vector, Texture };
    struct Property {
        int id = 0;
        Kind kind = Kind::Float;
        Vector4 value;  // x holds a float
        Ref<Texture2D> texture;
    };

    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value) {
        SetFloat(Shader::PropertyToID(name), value);
    }
    void SetVector(int id, const Vector4& value);
    void SetVector(std::string_view name, const Vector4& value) {
        SetVector(Shader::PropertyToID(name), value);
    }
    void SetColor(int id, const Color& value) {
        SetVector(id, {value.r, value.g, value.b, value.a});
    }
    void SetColor(std::string_view name, const Color& value) {
        SetColor(Shader::PropertyToID(name), value);
    }
    void SetTexture(int id, Texture2D* texture);
    void SetTexture(std::string_view name, Texture2D* texture) {
        SetTexture(Shader::PropertyToID(name), texture);
    }

    // Empty when the property is missing or of another kind.
    std::optional<float> FindFloat(int id) const;
    std::optional<Vector4> FindVector(int id) const;
    // Missing values read as 0, a zero vector, clear colour and no texture.
    float GetFloat(int id) const { return FindFloat(id).value_or(0.0f); }
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const { return FindVector(id).value_or(Vector4{}); }
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    Color GetColor(int id) const;
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Texture2D* GetTexture(int id) const;
    Texture2D* GetTexture(std::string_view name) const {
        return GetTexture(Shader::PropertyToID(name));
    }

    bool Has(int id) const { return Find(id) != nullptr; }
    bool Has(std::string_view name) const { return Has(Shader::PropertyToID(name)); }
    bool Remove(int id);
    bool isEmpty() const { return properties_.empty(); }
    void Clear();

    const std::vector<Property>& properties() const { return properties_; }
    // Bumped by every change, for a backend's uniform cache.
    std::uint64_t version() const { return version_; }

private:
    const Property* Find(int id) const;
    Property& Slot(int id, Kind kind);

    std::vector<Property> properties_;
    std::uint64_t version_ = 1;
};

}  // namespace Engine
