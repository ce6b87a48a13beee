#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "render/MaterialPropertyBlock.h"

namespace Engine {

class Material;
class Mesh;
class MeshFilter;
class RenderSystem;

enum class ShadowCastingMode : std::uint8_t { Off, On, TwoSided, ShadowsOnly };

// Something drawn with materials: sub-mesh i of its mesh uses material i (sub-meshes without a
// material are not drawn, extra materials are ignored). It takes part in rendering while it is
// enabled on an active object.
class Renderer : public Component {
public:
    // Searched for by kind (engine/Component.h).
    static constexpr std::uint32_t kComponentKind = kKindRenderer;

    void OnEnable() override;
    void OnDisable() override;

    const std::vector<Ref<Material>>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(const std::vector<Material*>& materials);
    // The first material; none when the list is empty.
    Material* sharedMaterial() const;
    // Replaces the first material (a one-entry list when empty); none clears the list.
    void SetSharedMaterial(Material* material);
    int materialCount() const { return static_cast<int>(materials_.size()); }

    // This renderer's own copy of its first material, made on first use and installed in place of
    // the shared one; none without a material. Copies a renderer made are destroyed with it.
    Material* material();
    void SetMaterial(Material* material) { SetSharedMaterial(material); }
    // Own copies of every material.
    std::vector<Material*> materials();

    // Values that override the materials' for this renderer only; an empty block removes them.
    // A renderer with overrides is left out of static batches so that they keep applying.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }
    const MaterialPropertyBlock* propertyBlock() const {
        return block_.isEmpty() ? nullptr : &block_;
    }

    // The mesh to draw; none for a renderer that has nothing to show.
    virtual Mesh* renderMesh() const { return nullptr; }
    // The mesh's bounds (zero size at the origin without a mesh).
    Bounds localBounds() const;
    // localBounds() around the world pose.
    Bounds bounds() const;

    // Drawn through a static batch from then on; its own mesh, materials and pose are no longer
    // read, but disabling or destroying it still hides its part of the batch.
    bool isPartOfStaticBatch() const { return !staticBatchIds_.empty(); }

    const std::string& sortingLayerName() const { return sortingLayerName_; }
    void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
    // Breaks ties among transparent renderers: higher draws later.
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    ShadowCastingMode shadowCastingMode() const { return shadowCasting_; }
    void SetShadowCastingMode(ShadowCastingMode mode) { shadowCasting_ = mode; }
    bool receiveShadows() const { return receiveShadows_; }
    void SetReceiveShadows(bool value) { receiveShadows_ = value; }

    // Bumped when the materials or the overrides change.
    std::uint64_t version() const { return version_ + block_.version(); }

private:
    friend class RenderSystem;
    Material* OwnCopy(std::size_t slot);

    std::vector<Ref<Material>> materials_;
    std::vector<Ref<Material>> ownCopies_;
    MaterialPropertyBlock block_;
    std::string sortingLayerName_ = "Default";
    int sortingOrder_ = 0;
    ShadowCastingMode shadowCasting_ = ShadowCastingMode::On;
    bool receiveShadows_ = true;
    std::vector<std::uint32_t> staticBatchIds_;  // one per batch entry
    int registryIndex_ = -1;
    std::uint64_t version_ = 1;
};

// Draws the mesh of the MeshFilter on its scene object.
class MeshRenderer : public Renderer {
public:
    Mesh* renderMesh() const override;
    MeshFilter* meshFilter() const;

private:
    mutable Ref<MeshFilter> filter_;
};

}  // namespace Engine
