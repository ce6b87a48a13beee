/*
 * Keeps a mesh's vertex attributes, one index list shared by its sub-meshes, and its bounds
 * consistent while they are edited. Attributes must be empty or match the vertex count, so
 * vertices are set first, then the rest. Sub-mesh ranges lie back to back in the index list, and
 * the code that resizes them relies on that. Refused edits log an error, return false and leave
 * the mesh as it was.
 */
#include "render/Mesh.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"

namespace Engine {

namespace {

template <class T>
bool TakeAttribute(const Mesh& mesh, const char* what, detail::SharedArray<T>& into,
                   std::vector<T>&& from) {
    // Empty input is accepted and removes the attribute. A wrong count returns before the move, so
    // the old data stays.
    if (!from.empty() && from.size() != mesh.vertices().size()) {
        Log::Error("Mesh '" + mesh.Name() + "': " + what + " has " + std::to_string(from.size()) +
                   " entries for " + std::to_string(mesh.vertexCount()) + " vertices");
        return false;
    }
    into.Set(std::move(from));
    return true;
}

template <class T>
void DropIfStale(detail::SharedArray<T>& attribute, std::size_t count) {
    if (attribute.size() != count) {
        attribute.Clear();
    }
}

}  // namespace

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    // Read before the move below empties the vector.
    const std::size_t count = vertices.size();
    const bool countChanged = count != vertices_.size();
    vertices_.Set(std::move(vertices));
    if (countChanged) {
        DropIfStale(normals_, count);
        DropIfStale(uv_, count);
        DropIfStale(uv2_, count);
        DropIfStale(colors_, count);
        const std::vector<std::uint32_t>& indices = indices_.get();
        const bool stale = std::any_of(indices.begin(), indices.end(),
                                       [count](std::uint32_t i) { return i >= count; });
        // One index past the end drops all triangles: going from 4 vertices to 3 with indices 0 1
        // 2 0 2 3 clears both, as 3 is no longer valid. The sub-mesh count stays, with empty
        // ranges. Growing keeps the triangles.
        if (stale) {
            indices_.Clear();
            for (auto& s : subMeshes_) {
                s = {};
            }
        }
    }
    RecalculateBounds();
    Touch();
}

bool Mesh::SetNormals(std::vector<Vector3> normals) {
    const bool ok = TakeAttribute(*this, "normals", normals_, std::move(normals));
    if (ok) {
        Touch();
    }
    return ok;
}

bool Mesh::SetUV(std::vector<Vector2> uv) {
    const bool ok = TakeAttribute(*this, "uv", uv_, std::move(uv));
    if (ok) {
        Touch();
    }
    return ok;
}

bool Mesh::SetUV2(std::vector<Vector2> uv2) {
    const bool ok = TakeAttribute(*this, "uv2", uv2_, std::move(uv2));
    if (ok) {
        Touch();
    }
    return ok;
}

bool Mesh::SetColors(std::vector<Color32> colors) {
    const bool ok = TakeAttribute(*this, "colors", colors_, std::move(colors));
    if (ok) {
        Touch();
    }
    return ok;
}

void Mesh::SetSubMeshCount(int count) {
    count = std::max(count, 0);
    if (count == subMeshCount()) {
        return;
    }
    if (count < subMeshCount()) {
        const auto kept = static_cast<std::size_t>(count);
        // Everything after the last kept range belongs to dropped sub-meshes: with counts 6, 3 and
        // 9, shrinking to 2 cuts the list from 18 to 9 indices.
        const std::uint32_t end =
            kept == 0 ? 0 : subMeshes_[kept - 1].first + subMeshes_[kept - 1].count;
        if (end != indices_.size()) {
            indices_.Edit().resize(end);
        }
        subMeshes_.resize(kept);
    } else {
        // New sub-meshes are empty ranges at the end of the list, where SetTriangles() will
        // insert.
        const auto end = static_cast<std::uint32_t>(indices_.size());
        subMeshes_.resize(static_cast<std::size_t>(count), IndexRange{end, 0});
    }
    Touch();
}

bool Mesh::SetTriangles(std::vector<std::uint32_t> triangles, int subMesh) {
    if (subMesh < 0) {
        Log::Error("Mesh '" + name_ + "': SetTriangles: negative sub-mesh " +
                   std::to_string(subMesh));
        return false;
    }
    if (triangles.size() % 3 != 0) {
        Log::Error("Mesh '" + name_ + "': SetTriangles: " + std::to_string(triangles.size()) +
                   " indices is not a whole number of triangles");
        return false;
    }
    // All indices are checked before anything changes. The vertices must therefore be set before
    // the triangles that use them.
    const auto count = vertices_.size();
    for (std::uint32_t i : triangles) {
        if (i >= count) {
            Log::Error("Mesh '" + name_ + "': SetTriangles: index " + std::to_string(i) +
                       " is out of range for " + std::to_string(count) + " vertices");
            return false;
        }
    }
    if (subMesh >= subMeshCount()) {
        SetSubMeshCount(subMesh + 1);
    }
    // Taken after the call above, since resizing the sub-mesh list could leave an earlier
    // reference dangling.
    IndexRange& range = subMeshes_[static_cast<std::size_t>(subMesh)];
    const auto newCount = static_cast<std::uint32_t>(triangles.size());
    if (indices_.empty()) {
        // The first triangles of a mesh: taken as they are.
        indices_.Set(std::move(triangles));
    } else {
        // Swaps this sub-mesh's slice for the new indices; those of later sub-meshes move along
        // behind it.
        std::vector<std::uint32_t>& indices = indices_.Edit();
        const auto begin = indices.begin() + range.first;
        indices.erase(begin, begin + range.count);
        indices.insert(indices.begin() + range.first, triangles.begin(), triangles.end());
    }
    // Needs the old count, so it comes before the assignment. Signed, as a shorter list shifts
    // later ranges down: replacing 6 indices with 9 gives +3 and moves a following range from 6 to
    // 9, while 3 gives -3.
    const auto delta = static_cast<std::int64_t>(newCount) - static_cast<std::int64_t>(range.count);
    range.count = newCount;
    for (std::size_t s = static_cast<std::size_t>(subMesh) + 1; s < subMeshes_.size(); ++s) {
        subMeshes_[s].first = static_cast<std::uint32_t>(subMeshes_[s].first + delta);
    }
    Touch();
    return true;
}

std::vector<std::uint32_t> Mesh::GetTriangles(int subMesh) const {
    // An unknown sub-mesh has an empty range, so the result is an empty list.
    const IndexRange range = this->subMesh(subMesh);
    const auto begin = indices_.get().begin() + range.first;
    return {begin, begin + range.count};
}

IndexRange Mesh::subMesh(int index) const {
    if (index < 0 || index >= subMeshCount()) {
        return {};
    }
    return subMeshes_[static_cast<std::size_t>(index)];
}

void Mesh::RecalculateNormals() {
    const std::vector<Vector3>& vertices = vertices_.get();
    const std::vector<std::uint32_t>& indices = indices_.get();
    std::vector<Vector3> normals(vertices.size());
    // Runs over the triangles of all sub-meshes. Vertices sharing an index get a smoothed normal,
    // while separate vertices at the same place keep their own, which preserves hard edges.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t];
        const std::uint32_t b = indices[t + 1];
        const std::uint32_t c = indices[t + 2];
        // Unnormalised: its length is twice the area, which weights large faces more.
        const Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) {
        n = n.Normalized();
    }
    normals_.Set(std::move(normals));
    Touch();
}

void Mesh::RecalculateBounds() {
    const std::vector<Vector3>& vertices = vertices_.get();
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // Starts from a real vertex, not zero, so the box does not stretch to the origin when the mesh
    // lies away from it.
    Vector3 lo = vertices.front();
    Vector3 hi = lo;
    for (const auto& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::Clear() {
    vertices_.Clear();
    normals_.Clear();
    uv_.Clear();
    uv2_.Clear();
    colors_.Clear();
    indices_.Clear();
    // The sub-meshes go as well, so subMesh(0) is an empty range until SetTriangles() adds it
    // again.
    subMeshes_.clear();
    bounds_ = {};
    Touch();
}

Mesh& Mesh::Copy(World& world) const {
    Mesh& copy = world.CreateAsset<Mesh>(name_);
    copy.vertices_ = vertices_;
    copy.normals_ = normals_;
    copy.uv_ = uv_;
    copy.uv2_ = uv2_;
    copy.colors_ = colors_;
    copy.indices_ = indices_;
    copy.subMeshes_ = subMeshes_;
    // The box is copied, not recomputed, so bounds that differ from the vertices' own box carry
    // over.
    copy.bounds_ = bounds_;
    return copy;
}

Mesh& Mesh::Copy() const {
    return Copy(World::Current());
}

}  // namespace Engine
