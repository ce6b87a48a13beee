#pragma once

#include "engine/Component.h"
#include "render/Mesh.h"

namespace Engine {

// Names the mesh a MeshRenderer on the same scene object draws.
class MeshFilter : public Component {
public:
    // Searched for by kind (engine/Component.h).
    static constexpr std::uint32_t kComponentKind = kKindMeshFilter;

    Mesh* sharedMesh() const { return mesh_.get(); }
    void SetSharedMesh(Mesh* mesh) { mesh_ = mesh; }

private:
    Ref<Mesh> mesh_;
};

}  // namespace Engine
