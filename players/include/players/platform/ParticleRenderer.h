#pragma once

#include <cstdint>

#include "engine/Object.h"
#include "render/Renderer.h"

namespace Engine {

class Material;
class Mesh;
class ParticleSystem;

// Draws the alive particles of the ParticleSystem on its object as small cubes of their size and
// colour, all in one mesh (one draw call) that is rebuilt when the particles change. It shows
// nothing while no particle is alive, and it is culled by the particles' bounds. Without a
// material of its own it uses an unlit one that takes the particles' colours.
class ParticleRenderer : public Renderer {
public:
    void OnCreate() override;
    void OnDestroyed() override;

    Mesh* renderMesh() const override;
    ParticleSystem* particleSystem() const;

private:
    void Rebuild(const ParticleSystem& system) const;

    mutable Ref<ParticleSystem> system_;
    Ref<Mesh> mesh_;
    Ref<Material> ownMaterial_;
    mutable std::uint64_t builtVersion_ = ~std::uint64_t{0};
};

}  // namespace Engine
