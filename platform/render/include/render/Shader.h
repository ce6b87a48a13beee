#pragma once

#include <string_view>

#include "engine/Geometry.h"
#include "engine/Vector.h"
#include "render/ShaderProperty.h"

namespace Engine {

class Texture2D;

// Global shader values, seen by every material that does not set its own. They belong to the
// current world's render system, so separate worlds (tests) never share them; textures are held
// by reference and read as none once destroyed.
namespace Shader {

void SetGlobalTexture(int id, Texture2D* texture);
void SetGlobalTexture(std::string_view name, Texture2D* texture);
Texture2D* GetGlobalTexture(int id);
Texture2D* GetGlobalTexture(std::string_view name);

void SetGlobalFloat(int id, float value);
void SetGlobalFloat(std::string_view name, float value);
float GetGlobalFloat(int id);
float GetGlobalFloat(std::string_view name);

void SetGlobalVector(int id, const Vector4& value);
void SetGlobalVector(std::string_view name, const Vector4& value);
Vector4 GetGlobalVector(int id);
Vector4 GetGlobalVector(std::string_view name);

void SetGlobalColor(int id, const Color& value);
void SetGlobalColor(std::string_view name, const Color& value);
Color GetGlobalColor(int id);
Color GetGlobalColor(std::string_view name);

}  // namespace Shader
}  // namespace Engine
