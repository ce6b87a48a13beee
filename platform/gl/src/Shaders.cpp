/*
 * Compiles and links the built-in shader programs and finds them by name. Build runs each
 * definition through Link, which compiles both stages, looks up the camera and light uniforms and
 * lets Introspect collect the material properties as slots. Get then serves lookups from a cache
 * of resolved names that also holds aliases and unknown names. Build must have succeeded before
 * Get is used, because the fallback expects the Standard program to exist.
 */
#include "Shaders.h"

#include <array>
#include <string>

#include "ShaderSources.h"
#include "engine/Log.h"
#include "render/ShaderProperty.h"

namespace Gl::detail {

namespace {

using Kind = Engine::MaterialPropertyBlock::Kind;

// Shaders and programs have separate query functions, so the flag must match the kind of object.
std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // The reported length includes the terminating null and is 0 when there is no log; at least
    // one byte keeps the buffer usable either way.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (program) {
        glGetProgramInfoLog(object, length, nullptr, log.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, log.data());
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) {
        log.pop_back();
    }
    return log;
}

// Returns 0 after logging the driver's message, and the failed shader object is already deleted by
// then.
GLuint Compile(GLenum stage, const std::string& source, const std::string& name) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        Engine::Log::Error("GL: shader " + name + " (" +
                           (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                           ") does not compile: " + InfoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Every uniform named with a leading '_' becomes a property slot with its initial value as the
// fallback; samplers get consecutive texture units.
void Introspect(Program& program) {
    GLint count = 0;
    glGetProgramiv(program.id, GL_ACTIVE_UNIFORMS, &count);
    int unit = 0;
    // glUniform1i below writes to the program in use, so this one has to be current during the
    // loop.
    glUseProgram(program.id);
    for (GLint i = 0; i < count; ++i) {
        std::array<char, 128> name{};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program.id, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()),
                           &length, &size, &type, name.data());
        const std::string uniform(name.data(), static_cast<std::size_t>(length));
        // Skips the per-camera uniforms, whose names start with 'u'.
        if (uniform.empty() || uniform[0] != '_') {
            continue;
        }
        PropertySlot slot;
        slot.id = Engine::Shader::PropertyToID(uniform);
        slot.location = glGetUniformLocation(program.id, uniform.c_str());
        if (type == GL_FLOAT) {
            slot.kind = Kind::Float;
            // A freshly linked program still holds the initialisers from its source, so reading
            // the uniform back gives the default. A float fills only x of the fallback.
            glGetUniformfv(program.id, slot.location, &slot.fallback.x);
        } else if (type == GL_FLOAT_VEC4) {
            slot.kind = Kind::Vector;
            float v[4] = {0, 0, 0, 0};
            glGetUniformfv(program.id, slot.location, v);
            slot.fallback = {v[0], v[1], v[2], v[3]};
        } else if (type == GL_SAMPLER_2D) {
            slot.kind = Kind::Texture;
            slot.unit = unit++;
            // The sampler is tied to its unit once here; a draw then only has to bind the texture
            // to that unit.
            glUniform1i(slot.location, slot.unit);
        } else {
            Engine::Log::Warning("GL: shader " + program.name + " property " + uniform +
                                 " has a type materials cannot set");
            continue;
        }
        program.slots.push_back(slot);
    }
    glUseProgram(0);
}

std::unique_ptr<Program> Link(const std::string& name, const char* vertexBody,
                              const char* fragment) {
    const GLuint vs =
        Compile(GL_VERTEX_SHADER, std::string(Sources::kVertexPrelude) + vertexBody, name);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, name);
    // Both stages are compiled before this test, so errors in either are logged in one run.
    // Deleting shader 0 is ignored by GL.
    if (vs == 0 || fs == 0) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->name = name;
    program->id = glCreateProgram();
    glAttachShader(program->id, vs);
    glAttachShader(program->id, fs);
    glLinkProgram(program->id);
    // An attached shader is only marked for deletion and lives on until the program goes, so
    // nothing has to track it afterwards.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program->id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        Engine::Log::Error("GL: shader " + name + " does not link: " + InfoLog(program->id, true));
        // The unique_ptr destroys the Program here, and its destructor deletes the GL program.
        return nullptr;
    }
    const GLuint id = program->id;
    // A uniform the linked program does not use gets location -1, and GL ignores writes to it. The
    // unlit programs end up with -1 for the light uniforms this way, so callers can set all of
    // them without asking.
    program->viewProjection = glGetUniformLocation(id, "uViewProjection");
    program->cameraPosition = glGetUniformLocation(id, "uCameraPosition");
    program->ambient = glGetUniformLocation(id, "uAmbient");
    program->lightCount = glGetUniformLocation(id, "uLightCount");
    program->lightPosition = glGetUniformLocation(id, "uLightPosition");
    program->lightDirection = glGetUniformLocation(id, "uLightDirection");
    program->lightColor = glGetUniformLocation(id, "uLightColor");
    Introspect(*program);
    return program;
}

}  // namespace

// Needs the GL context current, unless the id is still 0.
Program::~Program() {
    if (id != 0) {
        glDeleteProgram(id);
    }
}

bool ShaderLibrary::Build() {
    struct Def {
        const char* name;
        const char* vertex;
        const char* fragment;
    };
    const Def defs[] = {
        {"Standard", Sources::kStandardVertex, Sources::kStandardFragment},
        {"Unlit/Color", Sources::kUnlitVertex, Sources::kUnlitColorFragment},
        {"Unlit/Texture", Sources::kUnlitVertex, Sources::kUnlitTextureFragment},
        {"Volteka/HexTile", Sources::kTileVertex, Sources::kTileFragment},
    };
    // resolved_ holds raw pointers into the programs owned by programs_, so both must be emptied
    // together or old names would lead to deleted programs.
    programs_.clear();
    resolved_.clear();
    for (const Def& def : defs) {
        auto program = Link(def.name, def.vertex, def.fragment);
        // One failure discards the programs already linked, so the library is either complete or
        // empty.
        if (!program) {
            programs_.clear();
            return false;
        }
        programs_[def.name] = std::move(program);
    }
    // Older names of the same looks.
    resolved_["Volteka/Tile"] = programs_.at("Volteka/HexTile").get();
    // An alias entered here is found by the first lookup in Get and so never counts as unknown.
    resolved_["Unlit/Transparent"] = programs_.at("Unlit/Texture").get();
    return true;
}

// The returned reference stays valid until the next Build or the library's destruction; growing
// the maps does not move the programs.
const Program& ShaderLibrary::Get(const std::string& shaderName) {
    if (const auto it = resolved_.find(shaderName); it != resolved_.end()) {
        return *it->second;
    }
    const Program* program = nullptr;
    if (const auto it = programs_.find(shaderName); it != programs_.end()) {
        program = it->second.get();
    } else {
        Engine::Log::Warning("GL: unknown shader \"" + shaderName + "\", drawn as Standard");
        program = &standard();
    }
    // Caching the fallback too is what limits the warning to one per unknown name.
    resolved_[shaderName] = program;
    return *program;
}

}  // namespace Gl::detail
