/*
 * Generates ready-made meshes: a hexagonal prism, a box, a sphere and a cylinder. A generator
 * checks its sizes first, then fills a local Builder with vertices and triangles, and finally
 * moves the arrays into a Mesh asset newly created in the given World. Bad sizes end in Refuse,
 * which logs and still returns a mesh, so callers get a reference either way. The overloads
 * without a World forward to World::Current(). Faces that need different normals or texture
 * coordinates get their own vertices, even where positions coincide.
 */
#include "render/Meshes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Mathf.h"
#include "engine/World.h"
#include "render/Mesh.h"

namespace Engine::Meshes {

namespace {

// Upper limit for the segment count of round shapes. A sphere at this limit has 512 rings and
// already needs 513 * 1025 = 525825 vertices.
constexpr int kMaxSegments = 1024;

// Collects vertices and triangles; every triangle is wound to face `outward`, so generators
// only need to say which way a face looks.
struct Builder {
    // The three vertex arrays run in parallel: entry i of each belongs to vertex i. They stay
    // equally long because vertices go in through Add.
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> indices;

    // Returns the index to hand to Triangle or Quad. Nothing is merged, so equal positions stay
    // separate vertices.
    std::uint32_t Add(const Vector3& p, const Vector3& n, const Vector2& t) {
        vertices.push_back(p);
        normals.push_back(n);
        uv.push_back(t);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    // The cross product of two edges shows which way the winding faces; if it points against
    // `outward`, swapping b and c turns the triangle over. With a = (0,0,0), b = (1,0,0), c =
    // (0,0,1) the product is (0,-1,0), so a triangle meant to face up is stored as a, c, b.
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vector3& outward) {
        const Vector3 face = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        if (Vector3::Dot(face, outward) < 0.0f) {
            std::swap(b, c);
        }
        indices.insert(indices.end(), {a, b, c});
    }
    // The corners must follow the outline, in either direction, because the split runs along the
    // diagonal from a to c.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
              const Vector3& outward) {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }
    // Leaves the Builder spent. The count has to be read first, since the second UV set needs one
    // entry per vertex and the vertices are moved away on the next line.
    Mesh& Into(Mesh& mesh) {
        const std::size_t count = vertices.size();
        mesh.SetVertices(std::move(vertices));
        mesh.SetNormals(std::move(normals));
        mesh.SetUV(std::move(uv));
        mesh.SetUV2(std::vector<Vector2>(count));
        mesh.SetTriangles(std::move(indices));
        return mesh;
    }
};

// The finite test is there for infinity, which would pass v > 0; NaN fails either way.
bool Positive(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Adds no geometry to the mesh it returns, which still becomes an asset of the world.
Mesh& Refuse(World& world, const char* name, const std::string& why) {
    Log::Error(std::string("Meshes::") + name + ": " + why);
    return world.CreateAsset<Mesh>(name);
}

std::string Value(float v) {
    return std::to_string(v);
}

}  // namespace

// The top face lies at y = 0 and the body reaches down to -height, so the origin is the middle of
// the top. The mesh has 31 vertices without the bottom and 38 with it.
Mesh& HexPrism(World& world, float radius, float height, bool pointyTop, bool withBottom) {
    if (!Positive(radius) || !Positive(height)) {
        return Refuse(
            world, "HexPrism",
            "radius " + Value(radius) + " and height " + Value(height) + " must be positive");
    }
    Builder b;
    Vector3 corners[6];
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts the second corner at 90, on the +z axis; starting at 0 puts
        // the first one on +x.
        const float angle = (pointyTop ? 30.0f : 0.0f) + 60.0f * static_cast<float>(i);
        const float rad = angle * Mathf::Deg2Rad;
        corners[i] = {radius * std::cos(rad), 0.0f, radius * std::sin(rad)};
    }
    // Maps x and z from -radius..radius to 0..1: with radius 2, x = -2 gives 0 and x = 1 gives
    // 0.75.
    const auto planar = [radius](const Vector3& p) {
        return Vector2{p.x / (2.0f * radius) + 0.5f, p.z / (2.0f * radius) + 0.5f};
    };
    const Vector3 up = Vector3::up();
    const std::uint32_t top = b.Add({}, up, {0.5f, 0.5f});
    for (const auto& c : corners) {
        b.Add(c, up, planar(c));
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        // The modulo closes the fan: i = 5 joins vertex top + 6 back to top + 1.
        b.Triangle(top, top + 1 + i, top + 1 + (i + 1) % 6, up);
    }
    const Vector3 down{0.0f, -height, 0.0f};
    for (int i = 0; i < 6; ++i) {
        const Vector3& c0 = corners[i];
        const Vector3& c1 = corners[(i + 1) % 6];
        // The corners have y = 0, so the midpoint of an edge points along the horizontal normal of
        // its side. All four vertices of the side share it, which keeps the prism's edges sharp.
        const Vector3 outward = ((c0 + c1) * 0.5f).Normalized();
        const float u0 = static_cast<float>(i) / 6.0f;
        const float u1 = static_cast<float>(i + 1) / 6.0f;
        const std::uint32_t a = b.Add(c0, outward, {u0, 1.0f});
        const std::uint32_t bb = b.Add(c1, outward, {u1, 1.0f});
        const std::uint32_t c = b.Add(c1 + down, outward, {u1, 0.0f});
        const std::uint32_t d = b.Add(c0 + down, outward, {u0, 0.0f});
        b.Quad(a, bb, c, d, outward);
    }
    if (withBottom) {
        const Vector3 n = Vector3::down();
        const std::uint32_t centre = b.Add(down, n, {0.5f, 0.5f});
        for (const auto& c : corners) {
            b.Add(c + down, n, planar(c));
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            b.Triangle(centre, centre + 1 + i, centre + 1 + (i + 1) % 6, n);
        }
    }
    return b.Into(world.CreateAsset<Mesh>("HexPrism"));
}

Mesh& HexPrism(float radius, float height, bool pointyTop, bool withBottom) {
    return HexPrism(World::Current(), radius, height, pointyTop, withBottom);
}

// The box is centred on the origin. One bad side is enough to refuse it.
Mesh& Box(World& world, const Vector3& size) {
    if (!Positive(size.x) || !Positive(size.y) || !Positive(size.z)) {
        return Refuse(world, "Box", "every side must be positive");
    }
    Builder b;
    const Vector3 h = size * 0.5f;
    // Each face: its normal and two in-plane axes.
    const Vector3 faces[6][3] = {
        {Vector3::right(), Vector3::forward(), Vector3::up()},
        {Vector3::left(), Vector3::back(), Vector3::up()},
        {Vector3::up(), Vector3::right(), Vector3::forward()},
        {Vector3::down(), Vector3::right(), Vector3::back()},
        {Vector3::forward(), Vector3::left(), Vector3::up()},
        {Vector3::back(), Vector3::right(), Vector3::up()},
    };
    for (const auto& f : faces) {
        const Vector3 n = f[0];
        // Scaling by the half size, component by component, leaves just the part along each axis.
        // For size (2,4,6) the upper face gets centre (0,2,0), u (1,0,0) and v (0,0,3).
        const Vector3 centre = Vector3::Scale(n, h);
        const Vector3 u = Vector3::Scale(f[1], h);
        const Vector3 v = Vector3::Scale(f[2], h);
        const std::uint32_t a = b.Add(centre - u - v, n, {0.0f, 0.0f});
        const std::uint32_t bb = b.Add(centre + u - v, n, {1.0f, 0.0f});
        const std::uint32_t c = b.Add(centre + u + v, n, {1.0f, 1.0f});
        const std::uint32_t d = b.Add(centre - u + v, n, {0.0f, 1.0f});
        b.Quad(a, bb, c, d, n);
    }
    return b.Into(world.CreateAsset<Mesh>("Box"));
}

Mesh& Box(const Vector3& size) {
    return Box(World::Current(), size);
}

Mesh& Sphere(World& world, float radius, int segments) {
    if (!Positive(radius)) {
        return Refuse(world, "Sphere", "radius " + Value(radius) + " must be positive");
    }
    // Half as many rings as segments gives equal angles both ways: 16 segments make 8 rings, both
    // in steps of 22.5 degrees. For 3 segments the division gives 1, which would leave nothing
    // between the poles, hence the minimum of 2.
    const int around = std::clamp(segments, 3, kMaxSegments);
    const int rings = std::max(2, around / 2);
    Builder b;
    for (int i = 0; i <= rings; ++i) {
        const float theta = Mathf::PI * static_cast<float>(i) / static_cast<float>(rings);
        // Runs up to and including `around`: the last column repeats the first one's position with
        // u = 1 instead of 0, so the texture does not run backwards across the seam.
        for (int j = 0; j <= around; ++j) {
            const float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(around);
            const Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                            std::sin(theta) * std::sin(phi)};
            b.Add(n * radius, n,
                  {static_cast<float>(j) / static_cast<float>(around),
                   1.0f - static_cast<float>(i) / static_cast<float>(rings)});
        }
    }
    // A row is around + 1 long because of the seam column; with 16 segments at(2, 3) is 2 * 17 + 3
    // = 37.
    const auto at = [around](int i, int j) {
        return static_cast<std::uint32_t>(i * (around + 1) + j);
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < around; ++j) {
            const std::uint32_t a = at(i, j);
            const std::uint32_t bb = at(i, j + 1);
            const std::uint32_t c = at(i + 1, j + 1);
            const std::uint32_t d = at(i + 1, j);
            const Vector3 outward =
                (b.vertices[a] + b.vertices[bb] + b.vertices[c] + b.vertices[d]).Normalized();
            // In the rows at the poles two corners of the cell coincide, so one half of a quad
            // would have no area. Only the other half is added.
            if (i == 0) {
                b.Triangle(a, c, d, outward);  // a and bb are both the north pole
            } else if (i == rings - 1) {
                b.Triangle(a, bb, c, outward);  // c and d are both the south pole
            } else {
                b.Quad(a, bb, c, d, outward);
            }
        }
    }
    return b.Into(world.CreateAsset<Mesh>("Sphere"));
}

Mesh& Sphere(float radius, int segments) {
    return Sphere(World::Current(), radius, segments);
}

// Centred on the origin, with half the height to either side along the axis.
Mesh& Cylinder(World& world, float radius, float height, int segments, Axis axis) {
    if (!Positive(radius) || !Positive(height)) {
        return Refuse(
            world, "Cylinder",
            "radius " + Value(radius) + " and height " + Value(height) + " must be positive");
    }
    const int around = std::clamp(segments, 3, kMaxSegments);
    // Built along y, then turned onto the axis by a rotation, so windings survive.
    const auto place = [axis](const Vector3& v) -> Vector3 {
        // Both turns send +y to the chosen positive axis: (0,1,0) becomes (1,0,0) for X and
        // (0,0,1) for Z. Positions, normals and outward directions must all pass through here to
        // stay consistent.
        switch (axis) {
            case Axis::X:
                return {v.y, -v.x, v.z};
            case Axis::Z:
                return {v.x, -v.z, v.y};
            case Axis::Y:
            default:
                return v;
        }
    };
    Builder b;
    const float half = height * 0.5f;
    std::vector<Vector3> ring;
    // Points on the unit circle serve as wall normals and, times the radius, as positions. The
    // extra last point repeats the first, so the wall can read j + 1 without wrapping.
    for (int j = 0; j <= around; ++j) {
        const float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(around);
        ring.push_back({std::cos(phi), 0.0f, std::sin(phi)});
    }
    for (int j = 0; j < around; ++j) {
        const float u0 = static_cast<float>(j) / static_cast<float>(around);
        const float u1 = static_cast<float>(j + 1) / static_cast<float>(around);
        const Vector3 n0 = ring[static_cast<std::size_t>(j)];
        const Vector3 n1 = ring[static_cast<std::size_t>(j + 1)];
        const Vector3 up{0.0f, half, 0.0f};
        // n1 of one segment equals n0 of the next, so the wall shades as round although neighbours
        // share no vertices.
        const std::uint32_t a = b.Add(place(n0 * radius + up), place(n0), {u0, 1.0f});
        const std::uint32_t bb = b.Add(place(n1 * radius + up), place(n1), {u1, 1.0f});
        const std::uint32_t c = b.Add(place(n1 * radius - up), place(n1), {u1, 0.0f});
        const std::uint32_t d = b.Add(place(n0 * radius - up), place(n0), {u0, 0.0f});
        b.Quad(a, bb, c, d, place((n0 + n1).Normalized()));
    }
    // The caps need their own vertices for their flat normals. They skip the repeated ring point
    // and wrap with the modulo instead.
    for (const float side : {1.0f, -1.0f}) {
        const Vector3 n = place({0.0f, side, 0.0f});
        const std::uint32_t centre = b.Add(place({0.0f, side * half, 0.0f}), n, {0.5f, 0.5f});
        for (int j = 0; j < around; ++j) {
            const Vector3& r = ring[static_cast<std::size_t>(j)];
            b.Add(place(r * radius + Vector3{0.0f, side * half, 0.0f}), n,
                  {r.x * 0.5f + 0.5f, r.z * 0.5f + 0.5f});
        }
        for (int j = 0; j < around; ++j) {
            b.Triangle(centre, centre + 1 + static_cast<std::uint32_t>(j),
                       centre + 1 + static_cast<std::uint32_t>((j + 1) % around), n);
        }
    }
    return b.Into(world.CreateAsset<Mesh>("Cylinder"));
}

Mesh& Cylinder(float radius, float height, int segments, Axis axis) {
    return Cylinder(World::Current(), radius, height, segments, axis);
}

}  // namespace Engine::Meshes
