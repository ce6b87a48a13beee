#pragma once

#include <cstdint>
#include <unordered_map>

#include "GlApi.h"
#include "engine/Object.h"
#include "render/Mesh.h"
#include "render/Texture2D.h"

namespace Gl::detail {

struct GpuMesh {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    std::uint64_t version = 0;
    std::size_t indexCount = 0;
    bool normals = false;
    bool uv = false;
    bool uv2 = false;
    bool colors = false;
};

struct GpuTexture {
    GLuint id = 0;
    std::uint64_t version = 0;
    int width = 0;
    int height = 0;
    Engine::TextureFormat format = Engine::TextureFormat::RGBA8;
    // Only for textures that cameras draw into.
    GLuint fbo = 0;
    GLuint depth = 0;
    bool targetRefused = false;  // the driver would not draw into it: asked once
};

// Device copies of meshes and textures, keyed by instance id and refreshed when the engine
// object's version moves on.
class ResourceCache {
public:
    ResourceCache();
    ~ResourceCache();
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // Uploads when needed; `instances` is bound to the per-instance matrix attributes.
    const GpuMesh& Mesh(const Engine::Mesh& mesh, GLuint instances);
    // Uploads when needed; zero-sized textures give the white texture.
    GLuint Texture(const Engine::Texture2D& texture);
    // The texture with a framebuffer around it (and a depth buffer).
    const GpuTexture& RenderTarget(const Engine::Texture2D& texture);
    GLuint white() const { return white_; }

    void Release(Engine::InstanceId id);

    std::size_t meshCount() const { return meshes_.size(); }
    std::size_t textureCount() const { return textures_.size(); }
    int meshUploads() const { return meshUploads_; }
    int textureUploads() const { return textureUploads_; }

private:
    GpuTexture& Upload(const Engine::Texture2D& texture);

    std::unordered_map<Engine::InstanceId, GpuMesh> meshes_;
    std::unordered_map<Engine::InstanceId, GpuTexture> textures_;
    GLuint white_ = 0;
    int meshUploads_ = 0;
    int textureUploads_ = 0;
};

}  // namespace Gl::detail
