#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Matrix4x4.h"
#include "engine/Object.h"
#include "render/Material.h"
#include "render/Mesh.h"

namespace Engine {

class Renderer;
class SceneObject;
class World;

// Meshes of many renderers under one root, combined into one mesh drawn with one material.
// Vertices are in the root's space, so the root may still move; the renderers may not move
// relative to it. Every vertex keeps its own attributes, second texture coordinates included.
// Each renderer owns a contiguous range of the indices and vertices: a renderer that is disabled,
// inactive or destroyed simply drops out of the ranges drawn, and one that was moved relative to
// the root leaves the batch for good (it draws on its own again).
class StaticMeshBatch {
public:
    struct Entry {
        Ref<Renderer> renderer;
        int subMesh = 0;  // of the renderer's mesh
        IndexRange indices;
        std::uint32_t firstVertex = 0;
        std::uint32_t vertexCount = 0;
        // The renderer's pose in the root's space when batched, and the transform's change
        // stamp last seen.
        Matrix4x4 toRoot = Matrix4x4::identity();
        std::uint64_t stamp = 0;
        bool left = false;  // moved away: no longer drawn from here
    };

    // Entries that lie in one cube of space, back to back; the batch keeps them in cell order so
    // that cells seen together draw as one range.
    struct Cell {
        Bounds bounds;  // in the root's space
        std::uint32_t firstEntry = 0;
        std::uint32_t entryCount = 0;
    };

    StaticMeshBatch(std::uint32_t id, SceneObject& root, Mesh& mesh, Material& material,
                    std::vector<Entry> entries, std::vector<Cell> cells = {});

    std::uint32_t id() const { return id_; }
    SceneObject* root() const { return root_.get(); }
    Mesh* mesh() const { return mesh_.get(); }
    Material* material() const { return material_.get(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // One cell holding every entry when the batch was not cut by place.
    const std::vector<Cell>& cells() const { return cells_; }

    Matrix4x4 localToWorldMatrix() const;
    // World-space box around the whole batch.
    Bounds bounds() const;

    // Whether the entry is still in the batch and its renderer live, enabled on an active
    // object, and on a layer of the mask.
    static bool IsDrawn(const Entry& entry, std::uint32_t cullingMask);
    // Appends the index ranges drawn for `cullingMask`, adjacent ones merged; returns how many.
    // With `cellSeen`, only the entries of the cells it accepts (given their bounds in the root's
    // space) are drawn.
    std::uint32_t AppendDrawnRanges(
        std::uint32_t cullingMask, std::vector<IndexRange>& out,
        const std::function<bool(const Bounds& cellBounds)>& cellSeen = {}) const;

    // Entries whose renderer is still alive and in the batch; the batch goes when none is left.
    int liveEntryCount() const { return liveEntries_; }

private:
    friend class RenderSystem;
    // Renderers moved relative to the root since the last call; they are out of the batch.
    std::vector<Renderer*> TakeMovedRenderers();

    std::uint32_t id_;
    Ref<SceneObject> root_;
    Ref<Mesh> mesh_;
    Ref<Material> material_;
    std::vector<Entry> entries_;
    std::vector<Cell> cells_;
    int liveEntries_ = 0;
};

// Builds the batches for every enabled renderer with a mesh (a MeshRenderer with a MeshFilter)
// under `root` on an active object, that is not batched yet and has no property block. Renderers
// are grouped by material, in hierarchy order, and a batch is closed once it would exceed
// `maxVertices`. With `cellSize` above 0 the members of a group are first sorted by the cube of
// that size (in the root's space, counted from the corner of all the root's renderers) that holds
// the centre of their bounds, and each batch knows its cells, so that a camera draws only the
// cells it sees, still in one call per batch. A batch's and a cell's bounds hold their renderers'
// bounds (boxes set by hand included). `nextId` numbers the batches. The batches' meshes are new
// assets of `world`.
std::vector<std::unique_ptr<StaticMeshBatch>> BuildStaticBatches(World& world, SceneObject& root,
                                                                 std::uint32_t maxVertices,
                                                                 std::uint32_t& nextId,
                                                                 float cellSize = 0.f);

}  // namespace Engine
