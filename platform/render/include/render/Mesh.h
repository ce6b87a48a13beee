#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {

class World;

namespace detail {
// One attribute's array, shared by a mesh and its copies until one of them changes it: a copy
// (an arena gives each of its thousands of tiles one) costs no vertex data.
template <class T>
class SharedArray {
public:
    const std::vector<T>& get() const { return data_ ? *data_ : Empty(); }
    std::size_t size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }
    void Set(std::vector<T> values) {
        data_ = values.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(values));
    }
    void Clear() { data_.reset(); }
    // This mesh's own array, to change in place.
    std::vector<T>& Edit() {
        if (!data_) {
            data_ = std::make_shared<std::vector<T>>();
        } else if (data_.use_count() > 1) {
            data_ = std::make_shared<std::vector<T>>(*data_);
        }
        return *data_;
    }

private:
    static const std::vector<T>& Empty() {
        static const std::vector<T> empty;
        return empty;
    }
    std::shared_ptr<std::vector<T>> data_;
};
}  // namespace detail

// A range of a mesh's index buffer: `count` indices starting at `first`.
struct IndexRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// Triangle geometry kept on the CPU; a backend uploads it when version() changed.
//
// Attributes are parallel arrays of vertexCount() entries; an optional attribute is either empty
// or complete. Triangles are 32-bit indices, three per triangle, wound clockwise as seen from
// the front (the face normal is Cross(b - a, c - a)). All sub-meshes share one index buffer,
// each owning a contiguous range of it.
class Mesh : public Object {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    const std::vector<Vector3>& vertices() const { return vertices_.get(); }
    const std::vector<Vector3>& normals() const { return normals_.get(); }
    const std::vector<Vector2>& uv() const { return uv_.get(); }
    // Second texture coordinates.
    const std::vector<Vector2>& uv2() const { return uv2_.get(); }
    const std::vector<Color32>& colors() const { return colors_.get(); }

    // Recomputes the bounds. When the vertex count changes, attributes of the old length are
    // dropped, and so are all triangles if any of them names a vertex past the new count.
    void SetVertices(std::vector<Vector3> vertices);
    // An empty array clears the attribute; any other length than vertexCount() is refused with
    // an error line. The return value says whether the data was taken.
    bool SetNormals(std::vector<Vector3> normals);
    bool SetUV(std::vector<Vector2> uv);
    bool SetUV2(std::vector<Vector2> uv2);
    bool SetColors(std::vector<Color32> colors);

    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // Extra sub-meshes start empty; removed ones take their triangles with them.
    void SetSubMeshCount(int count);
    // Replaces one sub-mesh's triangles (growing the sub-mesh count when needed). Refused with an
    // error line when the count is not a multiple of three or an index is out of range.
    bool SetTriangles(std::vector<std::uint32_t> triangles, int subMesh = 0);
    std::vector<std::uint32_t> GetTriangles(int subMesh = 0) const;
    // Every sub-mesh's indices, back to back.
    const std::vector<std::uint32_t>& indices() const { return indices_.get(); }
    // Empty for an unknown sub-mesh.
    IndexRange subMesh(int index) const;

    // Area-weighted average of the adjacent face normals; vertices outside every triangle get a
    // zero normal.
    void RecalculateNormals();
    void RecalculateBounds();
    // Local-space box around the vertices (zero size for an empty mesh).
    const Bounds& bounds() const { return bounds_; }
    // A box of one's own, for a shader that moves vertices beyond the mesh's own box: culling
    // must see where they may go. Kept (by copies and static batches too) until the vertices
    // change.
    void SetBounds(const Bounds& bounds) { bounds_ = bounds; }

    // Back to an empty mesh (the name stays).
    void Clear();

    // Bumped by every change.
    std::uint64_t version() const { return version_; }

    // A new mesh asset in `world` holding the same data and name.
    Mesh& Copy(World& world) const;
    // The same in the current world.
    Mesh& Copy() const;

private:
    void Touch() { ++version_; }

    std::string name_;
    // Shared with copies until changed.
    detail::SharedArray<Vector3> vertices_;
    detail::SharedArray<Vector3> normals_;
    detail::SharedArray<Vector2> uv_;
    detail::SharedArray<Vector2> uv2_;
    detail::SharedArray<Color32> colors_;
    detail::SharedArray<std::uint32_t> indices_;
    std::vector<IndexRange> subMeshes_;
    Bounds bounds_{};
    std::uint64_t version_ = 1;
};

}  // namespace Engine
