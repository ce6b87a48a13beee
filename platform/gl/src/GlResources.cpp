/*
 * Keeps GPU copies of engine meshes and textures in two maps keyed by instance id. Mesh and Upload
 * compare the stored version with the object's own and issue GL calls only when they differ or no
 * GL object exists yet. Texture and RenderTarget both go through Upload, and RenderTarget adds a
 * framebuffer and depth buffer the first time a texture is drawn into. The GL context that owns
 * these objects must be current from construction to destruction. References handed out stay valid
 * while other entries are added, until Release erases their own entry.
 */
#include "GlResources.h"

#include <cstring>
#include <string>
#include <vector>

#include "Shaders.h"
#include "engine/Log.h"
#include "engine/Matrix4x4.h"

namespace Gl::detail {

// Vertex arrays are copied raw and the matrix size serves as the instance stride, so padding in
// one of these types would make GL read shifted values.
static_assert(sizeof(Engine::Vector3) == 3 * sizeof(float));
static_assert(sizeof(Engine::Vector2) == 2 * sizeof(float));
static_assert(sizeof(Engine::Color32) == 4);
static_assert(sizeof(Engine::Matrix4x4) == 16 * sizeof(float));

namespace {

// GL ignores the name 0 in its delete calls, so a partly filled entry can be passed too. The reset
// drops the dead names along with the version.
void DeleteMesh(GpuMesh& mesh) {
    glDeleteVertexArrays(1, &mesh.vao);
    glDeleteBuffers(1, &mesh.vbo);
    glDeleteBuffers(1, &mesh.ebo);
    mesh = {};
}

// The framebuffer and depth buffer exist only for textures that went through RenderTarget, hence
// the two checks.
void DeleteTexture(GpuTexture& texture) {
    if (texture.fbo != 0) {
        glDeleteFramebuffers(1, &texture.fbo);
    }
    if (texture.depth != 0) {
        glDeleteRenderbuffers(1, &texture.depth);
    }
    glDeleteTextures(1, &texture.id);
    texture = {};
}

void* Offset(std::size_t bytes) {
    return reinterpret_cast<void*>(bytes);  // NOLINT: GL takes buffer offsets as pointers
}

}  // namespace

// The single texel samples as (1, 1, 1, 1), so a shader that multiplies by its texture keeps the
// vertex colour unchanged.
ResourceCache::ResourceCache() {
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const std::uint8_t texel[4] = {255, 255, 255, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

ResourceCache::~ResourceCache() {
    for (auto& [id, mesh] : meshes_) {
        DeleteMesh(mesh);
    }
    for (auto& [id, texture] : textures_) {
        DeleteTexture(texture);
    }
    glDeleteTextures(1, &white_);
}

// The instance buffer is recorded in the vertex array only during an upload. On a version match
// the argument is not looked at, so callers must keep passing the same buffer name for a mesh; its
// contents may change freely.
const GpuMesh& ResourceCache::Mesh(const Engine::Mesh& mesh, GLuint instances) {
    GpuMesh& gpu = meshes_[mesh.GetInstanceId()];
    // A new entry has version 0, which could equal the mesh's version, so the vao test is what
    // forces the first upload.
    if (gpu.vao != 0 && gpu.version == mesh.version()) {
        return gpu;
    }
    if (gpu.vao == 0) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
    }
    ++meshUploads_;
    gpu.version = mesh.version();
    const std::size_t n = static_cast<std::size_t>(mesh.vertexCount());
    // An optional array counts only if it has exactly one element per vertex. With any other
    // length it is treated as absent, which keeps the draw from reading past its block.
    gpu.normals = mesh.normals().size() == n && n > 0;
    gpu.uv = mesh.uv().size() == n && n > 0;
    gpu.uv2 = mesh.uv2().size() == n && n > 0;
    gpu.colors = mesh.colors().size() == n && n > 0;

    // One buffer, one block per attribute.
    const std::size_t positionBytes = n * sizeof(Engine::Vector3);
    const std::size_t normalBytes = gpu.normals ? n * sizeof(Engine::Vector3) : 0;
    const std::size_t uvBytes = gpu.uv ? n * sizeof(Engine::Vector2) : 0;
    const std::size_t uv2Bytes = gpu.uv2 ? n * sizeof(Engine::Vector2) : 0;
    const std::size_t colorBytes = gpu.colors ? n * sizeof(Engine::Color32) : 0;
    // Each block starts where the previous one ends, and an absent one has zero length. Four
    // vertices with normals and colours but no uvs give 48 bytes of positions, normals at 48,
    // uvAt, uv2At and colorAt all at 96, and a total of 112.
    const std::size_t normalAt = positionBytes;
    const std::size_t uvAt = normalAt + normalBytes;
    const std::size_t uv2At = uvAt + uvBytes;
    const std::size_t colorAt = uv2At + uv2Bytes;
    const std::size_t total = colorAt + colorBytes;

    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    // Allocates the whole store without data, replacing the one from an earlier upload; the puts
    // below then fill it block by block.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STATIC_DRAW);
    const auto put = [](std::size_t at, std::size_t bytes, const void* data) {
        if (bytes > 0) {
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at),
                            static_cast<GLsizeiptr>(bytes), data);
        }
    };
    put(0, positionBytes, mesh.vertices().data());
    put(normalAt, normalBytes, mesh.normals().data());
    put(uvAt, uvBytes, mesh.uv().data());
    put(uv2At, uv2Bytes, mesh.uv2().data());
    put(colorAt, colorBytes, mesh.colors().data());

    const auto attribute = [](GLuint location, bool present, GLint size, GLenum type,
                              GLboolean normalized, std::size_t at) {
        if (present) {
            glEnableVertexAttribArray(location);
            // Stride 0 means tightly packed, which fits because the blocks are not interleaved.
            // The call also captures the buffer bound to GL_ARRAY_BUFFER, so vbo must still be
            // bound here.
            glVertexAttribPointer(location, size, type, normalized, 0, Offset(at));
        } else {
            // After a re-upload the vertex array may still have this location enabled from the
            // older data. Once disabled, it yields the context's current constant value for every
            // vertex instead of reading a stale offset.
            glDisableVertexAttribArray(location);
        }
    };
    attribute(kPosition, n > 0, 3, GL_FLOAT, GL_FALSE, 0);
    attribute(kNormal, gpu.normals, 3, GL_FLOAT, GL_FALSE, normalAt);
    attribute(kUV, gpu.uv, 2, GL_FLOAT, GL_FALSE, uvAt);
    attribute(kUV2, gpu.uv2, 2, GL_FLOAT, GL_FALSE, uv2At);
    // Normalised bytes reach the shader as 0 to 1, so 255 becomes 1.0.
    attribute(kColor, gpu.colors, 4, GL_UNSIGNED_BYTE, GL_TRUE, colorAt);

    // Rebinding here makes the matrix pointers refer to the instance buffer, while the attributes
    // above keep pointing into vbo.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    // A mat4 attribute occupies four consecutive locations, one vec4 each. The columns start at
    // bytes 0, 16, 32 and 48 of a 64-byte matrix, and divisor 1 advances them once per instance
    // rather than per vertex.
    for (GLuint column = 0; column < 4; ++column) {
        glEnableVertexAttribArray(kModel + column);
        glVertexAttribPointer(kModel + column, 4, GL_FLOAT, GL_FALSE, sizeof(Engine::Matrix4x4),
                              Offset(column * 4 * sizeof(float)));
        glVertexAttribDivisor(kModel + column, 1);
    }

    const auto& indices = mesh.indices();
    gpu.indexCount = indices.size();
    // The element buffer binding is part of the vertex array's state, so this must happen while
    // the vertex array is bound, and the vertex array must be unbound before that binding is
    // touched again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.empty() ? nullptr : indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return gpu;
}

// Brings the GL texture up to date and leaves no texture bound on the active unit if it had to
// upload. A version match changes no GL state.
GpuTexture& ResourceCache::Upload(const Engine::Texture2D& texture) {
    GpuTexture& gpu = textures_[texture.GetInstanceId()];
    if (gpu.id != 0 && gpu.version == texture.version()) {
        return gpu;
    }
    if (gpu.id == 0) {
        glGenTextures(1, &gpu.id);
    }
    ++textureUploads_;
    gpu.version = texture.version();
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    // Rows are packed without padding. With the default alignment of 4, a 3-texel-wide R8 image
    // would be read as 4 bytes per row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint internal = GL_RGBA8;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    switch (texture.format()) {
        case Engine::TextureFormat::RGBA8:
            break;
        case Engine::TextureFormat::R8:
            internal = GL_R8;
            format = GL_RED;
            break;
        case Engine::TextureFormat::RGBAFloat:
            internal = GL_RGBA32F;
            type = GL_FLOAT;
            break;
    }
    const auto bytes = texture.GetRawTextureData();
    const bool sized = texture.width() > 0 && texture.height() > 0;
    const std::size_t expected = static_cast<std::size_t>(texture.width()) *
                                 static_cast<std::size_t>(texture.height()) *
                                 static_cast<std::size_t>(Engine::BytesPerTexel(texture.format()));
    // A new entry has width 0, so its first valid upload always takes the allocating branch below.
    const bool resized = gpu.width != texture.width() || gpu.height != texture.height() ||
                         gpu.format != texture.format();
    // Data of the wrong length is not handed to GL, which would read past its end. The recorded
    // size then stays as it was, and for a new entry that is 0, which Texture answers with the
    // white texture.
    if (sized && bytes.size() == expected) {
        if (resized) {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, texture.width(), texture.height(), 0, format,
                         type, bytes.data());
        } else {
            // Same size and format, so the existing storage is refilled instead of reallocated.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), format, type,
                            bytes.data());
        }
        gpu.width = texture.width();
        gpu.height = texture.height();
        gpu.format = texture.format();
    }
    // A texture that lost its depth companion (size changed) gets a new one when drawn into.
    if (resized && gpu.depth != 0) {
        glDeleteRenderbuffers(1, &gpu.depth);
        glDeleteFramebuffers(1, &gpu.fbo);
        gpu.depth = 0;
        gpu.fbo = 0;
        gpu.targetRefused = false;
    }
    const GLint filter = texture.filterMode() == Engine::FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    const GLint wrap =
        texture.wrapMode() == Engine::TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    // Filter and wrap modes are applied only during an upload, so a changed mode reaches GL
    // together with the next version change.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Level 0 is the only one ever filled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (texture.format() == Engine::TextureFormat::R8) {
        // Reads as (r, r, r, 1), like the engine's GetPixel.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return gpu;
}

GLuint ResourceCache::Texture(const Engine::Texture2D& texture) {
    const GpuTexture& gpu = Upload(texture);
    return gpu.width > 0 ? gpu.id : white_;
}

// A result whose fbo is 0 cannot be drawn into: either the texture has no uploaded image or the
// driver refused it.
const GpuTexture& ResourceCache::RenderTarget(const Engine::Texture2D& texture) {
    GpuTexture& gpu = Upload(texture);
    if (gpu.width <= 0 || gpu.fbo != 0 || gpu.targetRefused) {
        return gpu;
    }
    glGenRenderbuffers(1, &gpu.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, gpu.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, gpu.width, gpu.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &gpu.fbo);
    // The attachments and the completeness check act on the bound framebuffer. The default one is
    // bound at the end, so a caller must bind its own target after this call, not before.
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Engine::Log::Error("GL: texture \"" + texture.Name() + "\" cannot be drawn into");
        glDeleteFramebuffers(1, &gpu.fbo);
        glDeleteRenderbuffers(1, &gpu.depth);
        gpu.fbo = 0;
        gpu.depth = 0;
        // Remembering the refusal keeps later calls from repeating the attempt and the error line
        // every time.
        gpu.targetRefused = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return gpu;
}

// The id is looked up in both maps, and an id without an entry does nothing.
void ResourceCache::Release(Engine::InstanceId id) {
    if (auto it = meshes_.find(id); it != meshes_.end()) {
        DeleteMesh(it->second);
        meshes_.erase(it);
    }
    if (auto it = textures_.find(id); it != textures_.end()) {
        DeleteTexture(it->second);
        textures_.erase(it);
    }
}

}  // namespace Gl::detail
