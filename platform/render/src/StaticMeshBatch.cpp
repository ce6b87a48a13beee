/*
 * Merges meshes under a root object that share a material into larger meshes in the root's space,
 * and later selects the index ranges to draw. BuildStaticBatches groups the sources by material,
 * sorts them by grid cell and fills a Chunk through Append, which Flush turns into a batch. A
 * batch keeps one entry per merged sub-mesh and cells covering consecutive entries, so
 * AppendDrawnRanges can leave out unseen or hidden parts without changing the mesh.
 * TakeMovedRenderers retires entries whose pose relative to the root no longer matches the merged
 * vertices.
 */
#include "render/StaticMeshBatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "Culling.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "render/Material.h"
#include "render/Renderer.h"

namespace Engine {

StaticMeshBatch::StaticMeshBatch(std::uint32_t id, SceneObject& root, Mesh& mesh,
                                 Material& material, std::vector<Entry> entries,
                                 std::vector<Cell> cells)
    : id_(id),
      root_(root),
      mesh_(mesh),
      material_(material),
      entries_(std::move(entries)),
      cells_(std::move(cells)),
      liveEntries_(static_cast<int>(entries_.size())) {
    // Entries are reached through cells when drawing, so a batch built without any gets a single
    // cell spanning them all.
    if (cells_.empty()) {
        cells_.push_back({mesh.bounds(), 0, static_cast<std::uint32_t>(entries_.size())});
    }
}

Matrix4x4 StaticMeshBatch::localToWorldMatrix() const {
    const SceneObject* root = root_.get();
    // Once the root is gone, the merged vertices are taken as they stand, with the identity as
    // their pose.
    return root != nullptr ? root->transform().localToWorldMatrix() : Matrix4x4::identity();
}

Bounds StaticMeshBatch::bounds() const {
    const Mesh* mesh = mesh_.get();
    return mesh != nullptr ? detail::TransformBounds(mesh->bounds(), localToWorldMatrix())
                           : Bounds{};
}

bool StaticMeshBatch::IsDrawn(const Entry& entry, std::uint32_t cullingMask) {
    const Renderer* r = entry.left ? nullptr : entry.renderer.get();
    // The layer number picks one bit of the mask: layer 3 is drawn when bit value 8 is set.
    return r != nullptr && r->isActiveAndEnabled() &&
           (cullingMask & (1u << static_cast<unsigned>(r->sceneObject().layer()))) != 0;
}

// Adds to out without clearing it and returns how many ranges this call added, so several batches
// can share one vector and still tell their ranges apart.
std::uint32_t StaticMeshBatch::AppendDrawnRanges(
    std::uint32_t cullingMask, std::vector<IndexRange>& out,
    const std::function<bool(const Bounds& cellBounds)>& cellSeen) const {
    std::uint32_t appended = 0;
    for (const Cell& cell : cells_) {
        // With no cellSeen function given, all cells count as seen.
        if (cellSeen && !cellSeen(cell.bounds)) {
            continue;
        }
        // Limited to the entry list, so a cell whose count reaches too far cannot index past its
        // end.
        const std::size_t end = std::min<std::size_t>(
            entries_.size(), static_cast<std::size_t>(cell.firstEntry) + cell.entryCount);
        for (std::size_t i = cell.firstEntry; i < end; ++i) {
            const Entry& e = entries_[i];
            if (!IsDrawn(e, cullingMask)) {
                continue;
            }
            // Neighbouring ranges are joined to save draws: {0, 36} followed by {36, 12} becomes
            // {0, 48}, also across a cell border. The test on appended keeps the first range of
            // this call from being joined to one that was already in out.
            if (appended > 0 && out.back().first + out.back().count == e.indices.first) {
                out.back().count += e.indices.count;
            } else {
                out.push_back(e.indices);
                ++appended;
            }
        }
    }
    return appended;
}

namespace {

// Rounding of the two poses multiplied again stays far below this; a real move does not.
bool SamePose(const Matrix4x4& a, const Matrix4x4& b) {
    // The fourth row is not compared, as poses differ in their upper three rows.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Column 3 holds the translation, whose rounding error grows with distance: at 100
            // units about 0.1 is accepted, near zero 0.001. The rotation and scale entries get a
            // fixed 0.0001.
            const float tolerance = column == 3 ? 1e-3f * (1.f + std::abs(a(row, column))) : 1e-4f;
            // Written as a negated comparison so that NaN counts as a different pose.
            if (!(std::abs(a(row, column) - b(row, column)) <= tolerance)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Reports a moved renderer once, since its entry is then marked as left and skipped by later
// calls. Without a live root there is nothing to compare against, so the result is empty.
std::vector<Renderer*> StaticMeshBatch::TakeMovedRenderers() {
    std::vector<Renderer*> moved;
    const SceneObject* root = root_.get();
    if (root == nullptr) {
        return moved;
    }
    bool haveInverse = false;
    Matrix4x4 rootInverse;
    for (Entry& e : entries_) {
        Renderer* r = e.left ? nullptr : e.renderer.get();
        if (r == nullptr) {
            continue;
        }
        // The stamp also moves with the root (a batched car drives): only then is the pose
        // itself compared.
        const std::uint64_t stamp = r->transform().changeStamp();
        if (stamp == e.stamp) {
            continue;
        }
        // Stored even when the pose turns out to be the same, so the matrices are not compared
        // again until the next change.
        e.stamp = stamp;
        // The inverse is computed at most once per call, and not at all while no stamp has
        // changed.
        if (!haveInverse) {
            rootInverse = root->transform().worldToLocalMatrix();
            haveInverse = true;
        }
        if (SamePose(rootInverse * r->transform().localToWorldMatrix(), e.toRoot)) {
            continue;
        }
        // The renderer's triangles stay in the merged mesh, but from here on IsDrawn rejects the
        // entry and its index range is left out.
        e.left = true;
        --liveEntries_;
        moved.push_back(r);
    }
    return moved;
}

namespace {

// One sub-mesh of one renderer, waiting to be merged. A renderer with three usable sub-meshes
// yields three of these, all with the same pose, box and cell.
struct Source {
    Renderer* renderer;
    const Mesh* mesh;
    int subMesh;
    Matrix4x4 toRoot;
    Matrix4x4 normalToRoot;
    bool mirrored;
    // Only moved, not turned or scaled (a map's tiles): its vertices are shifted, its normals
    // kept.
    bool translation;
    Bounds bounds;  // in the root's space
    std::array<std::int64_t, 3> cell;
};

// Vertex data of the batch being filled. Attributes missing from a source get neutral values;
// an attribute no source had is left out of the mesh.
struct Chunk {
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<Vector2> uv2;
    std::vector<Color32> colors;
    // These number the chunk's own merged vertices, not those of the source meshes.
    std::vector<std::uint32_t> indices;
    std::vector<StaticMeshBatch::Entry> entries;
    std::vector<StaticMeshBatch::Cell> cells;
    // Has a meaning only once cells is not empty; Append checks that first.
    std::array<std::int64_t, 3> lastCell{};
    Bounds bounds;
    bool anyNormals = false;
    bool anyUv = false;
    bool anyUv2 = false;
    bool anyColors = false;

    bool empty() const { return entries.empty(); }
};

// The comparison is exact on purpose: a matrix that is off by rounding simply takes the general
// path, which gives the right result at a higher cost.
bool IsTranslation(const Matrix4x4& m) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (m(row, column) != (row == column ? 1.f : 0.f)) {
                return false;
            }
        }
    }
    return m(3, 0) == 0.f && m(3, 1) == 0.f && m(3, 2) == 0.f && m(3, 3) == 1.f;
}

// The other attributes are sized like the vertices when a source first has them.
void Reserve(Chunk& chunk, std::size_t vertices, std::size_t indices) {
    chunk.vertices.reserve(vertices);
    chunk.indices.reserve(indices);
}

// Vertices a sub-mesh uses, in first-use order.
void UsedVertices(const Mesh& mesh, int subMesh, std::vector<std::int32_t>& remap,
                  std::vector<std::uint32_t>& order) {
    // A value of -1 marks a vertex not met yet; otherwise remap holds its position in order.
    // Indices 7, 3, 7, 9 give order {7, 3, 9}, with remap[7] = 0, remap[3] = 1 and remap[9] = 2.
    remap.assign(static_cast<std::size_t>(mesh.vertexCount()), -1);
    order.clear();
    const IndexRange range = mesh.subMesh(subMesh);
    const auto& indices = mesh.indices();
    for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
        const std::uint32_t v = indices[i];
        if (remap[v] < 0) {
            remap[v] = static_cast<std::int32_t>(order.size());
            order.push_back(v);
        }
    }
}

// Copies one source into the chunk: vertex data first, then indices, then the entry and its cell.
// remap and order must come from UsedVertices for this same mesh and sub-mesh, because they decide
// which vertices are copied and how the indices are renumbered.
void Append(Chunk& chunk, const Source& s, const std::vector<std::int32_t>& remap,
            const std::vector<std::uint32_t>& order) {
    const Mesh& mesh = *s.mesh;
    // Taken before any vertex is added: it offsets the new indices and tells start() how many
    // earlier vertices need a filler.
    const auto base = static_cast<std::uint32_t>(chunk.vertices.size());
    const bool hasNormals = !mesh.normals().empty();
    const bool hasUv = !mesh.uv().empty();
    const bool hasUv2 = !mesh.uv2().empty();
    const bool hasColors = !mesh.colors().empty();
    // An attribute is written from the first source that has it on, the vertices before it
    // filled with the neutral value: one no source has costs nothing.
    const auto start = [&chunk, base](auto& attribute, bool& any, bool has, auto neutral) {
        // If 100 vertices without colours are in the chunk when the first coloured source arrives,
        // 100 white entries are written first, so colour i still belongs to vertex i.
        if (has && !any) {
            attribute.reserve(chunk.vertices.capacity());
            attribute.assign(base, neutral);
        }
        any |= has;
    };
    start(chunk.normals, chunk.anyNormals, hasNormals, Vector3::up());
    start(chunk.uv, chunk.anyUv, hasUv, Vector2{});
    start(chunk.uv2, chunk.anyUv2, hasUv2, Vector2{});
    start(chunk.colors, chunk.anyColors, hasColors, Color32{255, 255, 255, 255});
    const std::vector<Vector3>& vertices = mesh.vertices();
    if (s.translation) {
        const Vector3 shift(s.toRoot(0, 3), s.toRoot(1, 3), s.toRoot(2, 3));
        for (std::uint32_t v : order) {
            chunk.vertices.push_back(vertices[v] + shift);
        }
    } else {
        for (std::uint32_t v : order) {
            chunk.vertices.push_back(s.toRoot.MultiplyPoint3x4(vertices[v]));
        }
    }
    if (chunk.anyNormals) {
        const std::vector<Vector3>& normals = mesh.normals();
        // Once the chunk has normals, a source without them must still add one per vertex, or the
        // arrays would drift apart. The same holds for the attributes below.
        if (!hasNormals) {
            chunk.normals.insert(chunk.normals.end(), order.size(), Vector3::up());
        } else if (s.translation) {
            for (std::uint32_t v : order) {
                chunk.normals.push_back(normals[v].Normalized());
            }
        } else {
            for (std::uint32_t v : order) {
                chunk.normals.push_back(s.normalToRoot.MultiplyVector(normals[v]).Normalized());
            }
        }
    }
    if (chunk.anyUv) {
        for (std::uint32_t v : order) {
            chunk.uv.push_back(hasUv ? mesh.uv()[v] : Vector2{});
        }
    }
    if (chunk.anyUv2) {
        for (std::uint32_t v : order) {
            chunk.uv2.push_back(hasUv2 ? mesh.uv2()[v] : Vector2{});
        }
    }
    if (chunk.anyColors) {
        for (std::uint32_t v : order) {
            chunk.colors.push_back(hasColors ? mesh.colors()[v] : Color32{255, 255, 255, 255});
        }
    }
    const IndexRange range = mesh.subMesh(s.subMesh);
    const auto firstIndex = static_cast<std::uint32_t>(chunk.indices.size());
    const auto& indices = mesh.indices();
    // Whole triangles are copied; one or two leftover indices are dropped. The entry's count is
    // therefore taken from what was written, not from range.count.
    for (std::uint32_t t = 0; t + 2 < range.count; t += 3) {
        const std::uint32_t a = indices[range.first + t];
        std::uint32_t b = indices[range.first + t + 1];
        std::uint32_t c = indices[range.first + t + 2];
        if (s.mirrored) {
            std::swap(b, c);  // a mirroring transform turns the winding around
        }
        // With base 100 and remap[a] = 2, the index written is 102.
        chunk.indices.push_back(base + static_cast<std::uint32_t>(remap[a]));
        chunk.indices.push_back(base + static_cast<std::uint32_t>(remap[b]));
        chunk.indices.push_back(base + static_cast<std::uint32_t>(remap[c]));
    }
    StaticMeshBatch::Entry entry;
    entry.renderer = s.renderer;
    entry.subMesh = s.subMesh;
    entry.indices = {firstIndex, static_cast<std::uint32_t>(chunk.indices.size()) - firstIndex};
    entry.firstVertex = base;
    entry.vertexCount = static_cast<std::uint32_t>(order.size());
    entry.toRoot = s.toRoot;
    // Recorded together with toRoot, so TakeMovedRenderers can tell cheaply whether the transform
    // has changed since the merge.
    entry.stamp = s.renderer->transform().changeStamp();
    // The first box is assigned rather than encapsulated, so the default box does not become part
    // of the bounds.
    if (chunk.entries.empty()) {
        chunk.bounds = s.bounds;
    } else {
        chunk.bounds.Encapsulate(s.bounds);
    }
    // A new cell opens when the grid cell differs from the previous source's. Sources have to
    // arrive sorted by cell, or one grid cell would be split into several runs.
    if (chunk.cells.empty() || s.cell != chunk.lastCell) {
        chunk.cells.push_back({s.bounds, static_cast<std::uint32_t>(chunk.entries.size()), 0});
        chunk.lastCell = s.cell;
    }
    chunk.cells.back().bounds.Encapsulate(s.bounds);
    ++chunk.cells.back().entryCount;
    chunk.entries.push_back(std::move(entry));
}

// Moves the chunk's arrays into a new mesh asset, wraps that in a batch and leaves the chunk empty
// for the next batch.
std::unique_ptr<StaticMeshBatch> Flush(World& world, SceneObject& root, Material& material,
                                       Chunk& chunk, std::uint32_t id) {
    Mesh& mesh =
        world.CreateAsset<Mesh>("Static batch " + std::to_string(id) + " of " + root.name());
    mesh.SetVertices(std::move(chunk.vertices));
    if (chunk.anyNormals) {
        mesh.SetNormals(std::move(chunk.normals));
    }
    if (chunk.anyUv) {
        mesh.SetUV(std::move(chunk.uv));
    }
    if (chunk.anyUv2) {
        mesh.SetUV2(std::move(chunk.uv2));
    }
    if (chunk.anyColors) {
        mesh.SetColors(std::move(chunk.colors));
    }
    mesh.SetTriangles(std::move(chunk.indices));
    // The sources' own boxes, which may reach beyond their vertices.
    mesh.SetBounds(chunk.bounds);
    auto batch = std::make_unique<StaticMeshBatch>(
        id, root, mesh, material, std::move(chunk.entries), std::move(chunk.cells));
    // Moved-from vectors have no guaranteed content, and the flags, bounds and last cell must
    // start over too, so the chunk is replaced as a whole.
    chunk = Chunk{};
    return batch;
}

}  // namespace

// Returns the new batches and advances nextId by one for each. A source is never split, so one
// with more than maxVertices used vertices gets a batch of its own that exceeds the limit.
std::vector<std::unique_ptr<StaticMeshBatch>> BuildStaticBatches(World& world, SceneObject& root,
                                                                 std::uint32_t maxVertices,
                                                                 std::uint32_t& nextId,
                                                                 float cellSize) {
    const Matrix4x4 rootInverse = root.transform().worldToLocalMatrix();
    // A zero, negative, infinite or NaN size turns the grid off; all sources then share cell {0,
    // 0, 0} and stay in hierarchy order.
    const bool cells = cellSize > 0.f && std::isfinite(cellSize);
    // Every renderer with something to draw, with its pose in the root's space: found and
    // posed once for both passes below.
    struct Drawn {
        Renderer* renderer;
        const Mesh* mesh;
        Matrix4x4 toRoot;
    };
    std::vector<Drawn> drawn;
    {
        const std::vector<Renderer*> renderers = root.GetComponentsInChildren<Renderer>();
        drawn.reserve(renderers.size());
        // Disabled and already batched renderers found here stay in the list and count towards the
        // grid's origin; the second pass filters them out.
        for (Renderer* r : renderers) {
            const Mesh* mesh = r->renderMesh();
            if (mesh == nullptr || mesh->vertexCount() == 0) {
                continue;
            }
            drawn.push_back({r, mesh, rootInverse * r->transform().localToWorldMatrix()});
        }
    }
    // Cells count from the corner of everything batched, so that a root smaller than a cell
    // (a car) stays whole wherever its origin lies.
    Vector3 origin;
    if (cells) {
        bool first = true;
        for (const Drawn& d : drawn) {
            const Vector3 lo = detail::TransformBounds(d.mesh->bounds(), d.toRoot).min();
            origin = first ? lo : Vector3::Min(origin, lo);
            first = false;
        }
    }
    const auto cellOf = [cellSize](float v, float from) {
        // With cellSize 10 and the corner at -5, a centre at 17 falls into cell 2, as floor(22 /
        // 10) is 2.
        const float c = std::floor((v - from) / cellSize);
        // A stray pose (NaN, far away) lands in a cell of its own rather than overflowing.
        return c == c ? static_cast<std::int64_t>(std::clamp(c, -1e6f, 1e6f)) : 0;
    };

    // Sources grouped by material, groups and members in hierarchy order.
    std::vector<std::pair<Material*, std::vector<Source>>> groups;
    std::unordered_map<InstanceId, std::size_t> groupOf;
    for (const Drawn& d : drawn) {
        Renderer* r = d.renderer;
        // A renderer already in a batch must not be merged twice, and one with a property block
        // has values of its own that a shared draw could not carry.
        if (!r->enabled() || r->isBeingDestroyed() || r->isPartOfStaticBatch() ||
            r->HasPropertyBlock()) {
            continue;
        }
        const Mesh* mesh = d.mesh;
        const Matrix4x4& toRoot = d.toRoot;
        const bool translation = IsTranslation(toRoot);
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
        // A pure shift does not affect them, so the inversion is saved.
        const Matrix4x4 normalToRoot =
            translation ? Matrix4x4::identity() : toRoot.Inverse().Transpose();
        // A negative determinant means the pose mirrors the mesh, as a scale of -1 on one axis
        // does.
        const bool mirrored = !translation && toRoot.Determinant() < 0.0f;
        const Bounds box = detail::TransformBounds(mesh->bounds(), toRoot);
        // Rows along x, then z, then y: cells seen side by side draw as one range.
        std::array<std::int64_t, 3> cell{};
        if (cells) {
            // Arrays compare element by element, so placing x last makes it vary fastest in the
            // sorted order.
            cell = {cellOf(box.center.y, origin.y), cellOf(box.center.z, origin.z),
                    cellOf(box.center.x, origin.x)};
        }
        // A sub-mesh needs a material slot of its own: three sub-meshes with two materials give
        // two sources.
        const int subMeshes = std::min(mesh->subMeshCount(), r->materialCount());
        for (int s = 0; s < subMeshes; ++s) {
            Material* material = r->sharedMaterials()[static_cast<std::size_t>(s)].get();
            if (material == nullptr || mesh->subMesh(s).count == 0) {
                continue;
            }
            // The map stores a position in groups rather than a pointer, since adding a group may
            // move the others in memory.
            auto [it, added] = groupOf.try_emplace(material->GetInstanceId(), groups.size());
            if (added) {
                groups.emplace_back(material, std::vector<Source>{});
            }
            groups[it->second].second.push_back(
                {r, mesh, s, toRoot, normalToRoot, mirrored, translation, box, cell});
        }
    }

    std::vector<std::unique_ptr<StaticMeshBatch>> batches;
    std::vector<std::int32_t> remap;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> sorted;
    for (auto& [material, sources] : groups) {
        // The order of the sources' cells, sorted as indices: a source is a few hundred bytes,
        // and a map has ten thousand of them.
        sorted.resize(sources.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            sorted[i] = static_cast<std::uint32_t>(i);
        }
        const std::vector<Source>& list = sources;
        // The stable sort keeps hierarchy order among the sources of one cell.
        std::stable_sort(sorted.begin(), sorted.end(), [&list](std::uint32_t a, std::uint32_t b) {
            return list[a].cell < list[b].cell;
        });
        // What is left of the group at most, to size each batch's arrays once.
        std::size_t vertexBound = 0;
        std::size_t indexBound = 0;
        for (const Source& s : sources) {
            vertexBound += static_cast<std::size_t>(s.mesh->vertexCount());
            indexBound += s.mesh->subMesh(s.subMesh).count;
        }
        // Started afresh for each material, so a batch never mixes two.
        Chunk chunk;
        // A map's tiles share their mesh's arrays: its used vertices are found once.
        const std::vector<std::uint32_t>* usedIndices = nullptr;
        IndexRange usedRange{};
        int usedVertexCount = -1;
        for (const std::uint32_t index : sorted) {
            const Source& s = sources[index];
            const IndexRange range = s.mesh->subMesh(s.subMesh);
            // remap and order stay valid while the index array, range and vertex count are
            // unchanged. Sources alternating between two meshes recompute them at each switch.
            if (&s.mesh->indices() != usedIndices || range.first != usedRange.first ||
                range.count != usedRange.count || s.mesh->vertexCount() != usedVertexCount) {
                UsedVertices(*s.mesh, s.subMesh, remap, order);
                usedIndices = &s.mesh->indices();
                usedRange = range;
                usedVertexCount = s.mesh->vertexCount();
            }
            // Checked before appending: with a limit of 65000, a chunk of 64000 vertices is
            // flushed when a source with 1500 more comes up.
            if (!chunk.empty() && chunk.vertices.size() + order.size() > maxVertices) {
                batches.push_back(Flush(world, root, *material, chunk, nextId++));
            }
            if (chunk.empty()) {
                const std::size_t vertices = std::min<std::size_t>(vertexBound, maxVertices);
                // Indices are reserved in proportion to vertices: with 200000 vertices and 600000
                // indices left and a limit of 50000, room is made for 150000. It is an estimate,
                // and the vector grows if more are needed.
                Reserve(chunk, vertices,
                        vertexBound > 0 ? indexBound * vertices / vertexBound : indexBound);
            }
            // Subtracted after the reservation, so that the reserved room includes this source.
            vertexBound -= static_cast<std::size_t>(s.mesh->vertexCount());
            indexBound -= s.mesh->subMesh(s.subMesh).count;
            Append(chunk, s, remap, order);
        }
        // The last chunk of a material has no later source to trigger its flush.
        if (!chunk.empty()) {
            batches.push_back(Flush(world, root, *material, chunk, nextId++));
        }
    }
    return batches;
}

}  // namespace Engine
