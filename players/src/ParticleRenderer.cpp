/*
 * Draws a particle system as one mesh of coloured cubes, one cube per particle. The mesh is built
 * on demand: renderMesh finds the system, compares its version with the one last built, and
 * rebuilds when they differ, so repeated reads of an unchanged system reuse the mesh. The mesh,
 * and the material if none was set beforehand, belong to this component and are destroyed with it.
 */
#include "players/platform/ParticleRenderer.h"

#include <array>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/platform/ParticleSystem.h"
#include "render/Material.h"
#include "render/Mesh.h"

namespace Engine {

namespace {

// A cube with edges of length 1 around the origin, so scaling a corner by the particle's size
// gives a cube of that edge length.
constexpr std::array<Vector3, 8> kCorners{{{-0.5f, -0.5f, -0.5f},
                                           {0.5f, -0.5f, -0.5f},
                                           {0.5f, 0.5f, -0.5f},
                                           {-0.5f, 0.5f, -0.5f},
                                           {-0.5f, -0.5f, 0.5f},
                                           {0.5f, -0.5f, 0.5f},
                                           {0.5f, 0.5f, 0.5f},
                                           {-0.5f, 0.5f, 0.5f}}};
// Clockwise seen from outside (left-handed, like the procedural meshes).
constexpr std::array<std::uint32_t, 36> kCubeTriangles{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7,
                                                       0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2,
                                                       0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

}  // namespace

void ParticleRenderer::OnCreate() {
    World& world = sceneObject().world();
    Mesh& mesh = world.CreateAsset<Mesh>("Particles");
    mesh_ = Ref<Mesh>(&mesh);
    // A material that is already set is kept and ownMaterial_ stays empty, so OnDestroyed leaves
    // it alone.
    if (sharedMaterial() == nullptr) {
        Material& material = world.CreateAsset<Material>("Unlit/Color");
        material.SetName("Particles");
        ownMaterial_ = Ref<Material>(&material);
        SetSharedMaterial(&material);
    }
    // Rebuilt before anything reads it.
    builtVersion_ = ~std::uint64_t{0};
}

void ParticleRenderer::OnDestroyed() {
    Renderer::OnDestroyed();
    if (Mesh* mesh = mesh_.get()) {
        Destroy(mesh);
    }
    if (Material* material = ownMaterial_.get()) {
        Destroy(material);
    }
}

ParticleSystem* ParticleRenderer::particleSystem() const {
    // The lookup is cached but repeated while it finds nothing, so a system added later is still
    // picked up.
    if (system_.get() == nullptr) {
        system_ = Ref<ParticleSystem>(sceneObject().GetComponent<ParticleSystem>());
    }
    return system_.get();
}

Mesh* ParticleRenderer::renderMesh() const {
    const ParticleSystem* system = particleSystem();
    Mesh* mesh = mesh_.get();
    // With no particles the mesh keeps its old contents, so null is returned to keep stale cubes
    // from being drawn.
    if (system == nullptr || mesh == nullptr || system->particleCount() == 0) {
        return nullptr;
    }
    if (builtVersion_ != system->version()) {
        Rebuild(*system);
    }
    return mesh;
}

void ParticleRenderer::Rebuild(const ParticleSystem& system) const {
    Mesh& mesh = *mesh_.get();
    const std::vector<Particle>& particles = system.particles();
    std::vector<Vector3> vertices;
    std::vector<Color32> colors;
    std::vector<std::uint32_t> triangles;
    // Ten particles need 80 vertices and 360 indices; reserving them avoids regrowth in the loop.
    vertices.reserve(particles.size() * kCorners.size());
    colors.reserve(vertices.capacity());
    triangles.reserve(particles.size() * kCubeTriangles.size());
    const Transform& self = transform();
    for (const Particle& particle : particles) {
        // Particle positions are in world space while mesh vertices are local to this object, so
        // each centre is converted first.
        const Vector3 centre = self.InverseTransformPoint(particle.position);
        const float size = system.SizeOf(particle);
        const Color32 color = Color32::FromColor(system.ColorOf(particle));
        // Offset of this cube's corners in the shared vertex list. For the second particle it is
        // 8, so the triangle 0, 2, 1 becomes 8, 10, 9.
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (const Vector3& corner : kCorners) {
            vertices.push_back(centre + corner * size);
            colors.push_back(color);
        }
        for (const std::uint32_t index : kCubeTriangles) {
            triangles.push_back(first + index);
        }
    }
    mesh.SetVertices(std::move(vertices));
    mesh.SetColors(std::move(colors));
    mesh.SetTriangles(std::move(triangles));
    // Marks the mesh as current; without this every renderMesh call would rebuild it.
    builtVersion_ = system.version();
}

}  // namespace Engine
