#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GlApi.h"
#include "engine/Vector.h"
#include "render/MaterialPropertyBlock.h"

namespace Gl::detail {

inline constexpr int kMaxLights = 4;

// Vertex attribute locations shared by every program and every mesh.
enum Attribute : GLuint {
    kPosition = 0,
    kNormal = 1,
    kUV = 2,
    kUV2 = 3,
    kColor = 4,
    kModel = 5,  // four columns: 5..8, one per instance
};

// A material property the program reads: a uniform whose name starts with '_'.
struct PropertySlot {
    int id = 0;  // Shader::PropertyToID of the uniform name
    Engine::MaterialPropertyBlock::Kind kind = Engine::MaterialPropertyBlock::Kind::Float;
    GLint location = -1;
    Engine::Vector4 fallback;  // the uniform's initial value in the source
    int unit = 0;              // textures only
};

struct Program {
    std::string name;
    GLuint id = 0;
    GLint viewProjection = -1;
    GLint cameraPosition = -1;
    GLint ambient = -1;
    GLint lightCount = -1;
    GLint lightPosition = -1;
    GLint lightDirection = -1;
    GLint lightColor = -1;
    std::vector<PropertySlot> slots;

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();
};

// The built-in shaders by name. Unknown names draw with "Standard" (one warning per name).
class ShaderLibrary {
public:
    // False (with error lines) when a built-in shader does not compile.
    bool Build();
    const Program& Get(const std::string& shaderName);
    const Program& standard() const { return *programs_.at("Standard"); }

private:
    std::unordered_map<std::string, std::unique_ptr<Program>> programs_;
    std::unordered_map<std::string, const Program*> resolved_;
};

}  // namespace Gl::detail
