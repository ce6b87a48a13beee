#pragma once

#include <cstdint>

#include "engine/Vector.h"

namespace Engine {

class Mesh;
class World;

enum class Axis : std::uint8_t { X, Y, Z };

// Procedural meshes, each a new asset with normals and uv; every mesh also has second texture
// coordinates, all zero, for the caller to set. Bad sizes give an empty mesh and an error line.
namespace Meshes {

// A hexagonal prism whose top face lies at y = 0 and whose sides reach down to y = -height.
// `radius` is centre to corner; with `pointyTop` a corner points along +z, otherwise along +x.
// The top face is a centre vertex and six corners (first in the vertex list).
Mesh& HexPrism(World& world, float radius, float height, bool pointyTop, bool withBottom = false);
Mesh& HexPrism(float radius, float height, bool pointyTop, bool withBottom = false);

// Centred on the origin.
Mesh& Box(World& world, const Vector3& size);
Mesh& Box(const Vector3& size);

// Centred on the origin; `segments` (at least 3) around the equator, half as many (at least 2)
// from pole to pole.
Mesh& Sphere(World& world, float radius, int segments);
Mesh& Sphere(float radius, int segments);

// Centred on the origin along `axis`, with both caps; `segments` (at least 3) around.
Mesh& Cylinder(World& world, float radius, float height, int segments, Axis axis);
Mesh& Cylinder(float radius, float height, int segments, Axis axis);

}  // namespace Meshes
}  // namespace Engine
