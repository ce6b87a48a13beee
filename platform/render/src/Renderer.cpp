/*
 * Keeps a renderer's material slots and property block, hands out private material copies on
 * request, and derives world bounds from the mesh renderMesh() supplies. Enabling registers the
 * object with its world's RenderSystem and disabling takes it out again. Changes to the slots or
 * the block raise version_.
 */
#include "render/Renderer.h"

#include <algorithm>

#include "Culling.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/RenderSystem.h"

namespace Engine {

void Renderer::OnEnable() {
    RenderSystem::Of(world()).Register(*this);
}

void Renderer::OnDisable() {
    // Find may come back empty, so disabling in a world that has no render system does nothing.
    if (RenderSystem* system = RenderSystem::Find(world())) {
        system->Unregister(*this);
    }
}

void Renderer::SetSharedMaterials(const std::vector<Material*>& materials) {
    materials_.assign(materials.begin(), materials.end());
    ++version_;
}

Material* Renderer::sharedMaterial() const {
    return materials_.empty() ? nullptr : materials_.front().get();
}

void Renderer::SetSharedMaterial(Material* material) {
    // Null empties the whole slot list, while a material replaces slot 0 and leaves later slots
    // alone.
    if (material == nullptr) {
        materials_.clear();
    } else if (materials_.empty()) {
        materials_.emplace_back(material);
    } else {
        materials_.front() = material;
    }
    ++version_;
}

// Copies the slot's material on first use. Later calls find that copy in ownCopies_ and return it,
// until the slot is given another material.
Material* Renderer::OwnCopy(std::size_t slot) {
    if (slot >= materials_.size()) {
        return nullptr;
    }
    Material* current = materials_[slot].get();
    if (current == nullptr) {
        return nullptr;
    }
    const bool own = std::any_of(ownCopies_.begin(), ownCopies_.end(),
                                 [&](const Ref<Material>& m) { return m.get() == current; });
    if (own) {
        return current;
    }
    Material& copy = current->Copy(world());
    copy.SetName(current->Name() + " (Instance)");
    // Drops references to destroyed copies first, so the list does not keep growing.
    std::erase_if(ownCopies_, [](const Ref<Material>& m) { return !m.IsLive(); });
    ownCopies_.emplace_back(copy);
    materials_[slot] = copy;
    ++version_;
    return &copy;
}

Material* Renderer::material() {
    return OwnCopy(0);
}

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    out.reserve(materials_.size());
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        out.push_back(OwnCopy(i));
    }
    return out;
}

// With version_ at 5 and the old block at 3, version_ becomes 9, above the former sum of 8.
void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    // Step past the old block's counter so version() still grows after the copy.
    version_ += block_.version() + 1;
    block_ = block;
}

Bounds Renderer::localBounds() const {
    const Mesh* mesh = renderMesh();
    return mesh != nullptr ? mesh->bounds() : Bounds{};
}

Bounds Renderer::bounds() const {
    return detail::TransformBounds(localBounds(), transform().localToWorldMatrix());
}

MeshFilter* MeshRenderer::meshFilter() const {
    if (!filter_) {
        filter_ = sceneObject().GetComponent<MeshFilter>();
    }
    return filter_.get();
}

Mesh* MeshRenderer::renderMesh() const {
    const MeshFilter* filter = meshFilter();
    return filter != nullptr ? filter->sharedMesh() : nullptr;
}

}  // namespace Engine
