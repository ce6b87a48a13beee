/*
 * Builds the cars' low-poly models in code, with no model files. Each model has a spec of wheel
 * sizes, default paint and a function that piles boxes and frustums into four mesh builders; the
 * finished meshes are cached per world and shared by its cars. BuildModel assembles one copy: a
 * container with the body parts and wheels, plus paint and stripe materials of its own that skins
 * can recolour. The public functions reach it either through registered templates or directly,
 * under a holder hung below the car's root.
 */
#include "content/CarModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/CameraTarget.h"
#include "players/VehicleModelParts.h"
#include "progression/applicators/MaterialApplicators.h"
#include "progression/skins/SkinUser.h"
#include "progression/vehicles/CarModel.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/Renderer.h"

namespace Content {

namespace {

using Engine::Color;
using Engine::Color32;
using Engine::Ref;
using Engine::Vector3;

// Each segment costs 12 vertices, 6 for the side and 3 for each end cap. A wheel is thus 16 * 12 +
// 10 * 12 = 312 vertices.
constexpr int kTyreSegments = 16;
constexpr int kHubSegments = 10;

// The camera target is this far ahead of the body's centre: a camera looking at it shows more
// of the way ahead than of the car.
constexpr float kCameraLead = 2.5f;

// The model's origin sits this far below the body's bottom, so the root's ground probe (the
// model's height) reaches the floor while the car rests on it.
constexpr float kModelBelowBody = 0.05f;

constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Color kGlass{0.13f, 0.17f, 0.24f, 1.f};
constexpr Color kBumper{0.16f, 0.16f, 0.17f, 1.f};
constexpr Color kFrame{0.22f, 0.22f, 0.24f, 1.f};
constexpr Color kHeadlight{1.f, 0.95f, 0.72f, 1.f};
constexpr Color kTailLight{0.85f, 0.07f, 0.07f, 1.f};
constexpr Color kTyre{0.09f, 0.09f, 0.1f, 1.f};
constexpr Color kHub{0.78f, 0.79f, 0.82f, 1.f};

// Body colour first, stripe second. The AI cars go through the list in turn, so its length sets
// how soon a paint comes round again.
constexpr std::array<CarPaint, 8> kAiPaints{{
    {{0.98f, 0.80f, 0.12f, 1.f}, {0.12f, 0.12f, 0.12f, 1.f}},  // yellow
    {{0.22f, 0.72f, 0.30f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},  // green
    {{0.56f, 0.30f, 0.86f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},  // purple
    {{0.96f, 0.42f, 0.72f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},  // pink
    {{0.10f, 0.68f, 0.62f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},  // teal
    {{0.66f, 0.86f, 0.16f, 1.f}, {0.12f, 0.12f, 0.12f, 1.f}},  // lime
    {{0.20f, 0.20f, 0.23f, 1.f}, {0.98f, 0.80f, 0.12f, 1.f}},  // charcoal
    {{0.62f, 0.10f, 0.30f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},  // plum
}};

// These names must match those in Specs(). A name listed here without a spec would pass
// IsCarModelName and still be built as the first spec. The order decides which model each AI turn
// gets.
constexpr std::array<std::string_view, 6> kModelNames{"Compact", "Pickup", "Sports",
                                                      "Buggy",   "Van",    "Truck"};

// Flat-shaded triangles with vertex colours; each face keeps its own vertices.
class MeshBuilder {
public:
    // `outward` points away from the solid: the winding is chosen so the face looks that way.
    void Triangle(Vector3 a, Vector3 b, Vector3 c, const Vector3& outward, Color colour) {
        // Only the sign counts, so outward need not have unit length. With a at the origin, b =
        // (1,0,0) and c = (0,0,1), the cross product is (0,-1,0); for outward (0,1,0) the dot is
        // -1, so b and c trade places.
        if (Vector3::Dot(Vector3::Cross(b - a, c - a), outward) < 0.f) {
            std::swap(b, c);
        }
        // Computed after the swap, so the normal agrees with the final winding.
        const Vector3 n = Vector3::Cross(b - a, c - a).Normalized();
        Put(a, n, colour);
        Put(b, n, colour);
        Put(c, n, colour);
    }
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Vector3& outward, Color colour) {
        // Splits the face along a-c, so the four corners must follow its edge in order and lie in
        // one plane. Both halves fix their own winding.
        Triangle(a, b, c, outward, colour);
        Triangle(a, c, d, outward, colour);
    }

    // A solid between two horizontal rectangles centred over (x, z): the bottom one at `bottom`,
    // the top one `height` above, each with its own width (x) and length (z).
    void Frustum(float x, float z, float bottom, float height, float bottomWidth,
                 float bottomLength, float topWidth, float topLength, Color colour) {
        std::array<Vector3, 8> p;
        // Corners go round from (-x, -z) to (+x, -z), (+x, +z) and (-x, +z); index i + 4 is the
        // top corner over bottom corner i. The face lists below depend on this numbering.
        for (int i = 0; i < 4; ++i) {
            const float sx = (i == 1 || i == 2) ? 1.f : -1.f;
            const float sz = (i >= 2) ? 1.f : -1.f;
            p[static_cast<std::size_t>(i)] = {x + sx * bottomWidth * 0.5f, bottom,
                                              z + sz * bottomLength * 0.5f};
            p[static_cast<std::size_t>(i + 4)] = {x + sx * topWidth * 0.5f, bottom + height,
                                                  z + sz * topLength * 0.5f};
        }
        // Gives each face its outward direction: the mean of its corners minus this point. For the
        // top face that is half the height straight up. It works because the solid is convex
        // around its centre.
        const Vector3 centre{x, bottom + height * 0.5f, z};
        const auto face = [&](int a, int b, int c, int d) {
            const Vector3& pa = p[static_cast<std::size_t>(a)];
            const Vector3& pb = p[static_cast<std::size_t>(b)];
            const Vector3& pc = p[static_cast<std::size_t>(c)];
            const Vector3& pd = p[static_cast<std::size_t>(d)];
            Quad(pa, pb, pc, pd, (pa + pb + pc + pd) * 0.25f - centre, colour);
        };
        face(0, 1, 2, 3);  // bottom
        face(4, 5, 6, 7);  // top
        face(0, 1, 5, 4);  // back
        face(3, 2, 6, 7);  // front
        face(0, 3, 7, 4);  // left
        face(1, 2, 6, 5);  // right
    }
    // Added to every point given from then on.
    void SetOffset(const Vector3& offset) { offset_ = offset; }

    // A frustum with equal ends. Box takes its centre while Frustum takes its bottom, hence the
    // half height subtracted.
    void Box(const Vector3& centre, const Vector3& size, Color colour) {
        Frustum(centre.x, centre.z, centre.y - size.y * 0.5f, size.y, size.x, size.z, size.x,
                size.z, colour);
    }

    // A cylinder along x centred on the origin, smooth round its side.
    void CylinderX(float radius, float width, int segments, Color colour) {
        const float h = width * 0.5f;
        // Unit direction at step i, starting at +y and turning towards +z. It serves both as the
        // normal and, scaled by the radius, as the position; step `segments` comes back to step 0
        // and closes the side.
        const auto ring = [&](int i) {
            const float angle =
                2.f * Engine::Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
            return Vector3{0.f, std::cos(angle), std::sin(angle)};
        };
        for (int i = 0; i < segments; ++i) {
            const Vector3 n0 = ring(i);
            const Vector3 n1 = ring(i + 1);
            const Vector3 a{-h, n0.y * radius, n0.z * radius};
            const Vector3 b{-h, n1.y * radius, n1.z * radius};
            const Vector3 c{h, n1.y * radius, n1.z * radius};
            const Vector3 d{h, n0.y * radius, n0.z * radius};
            // Points midway between the two edges of this strip, which is enough to judge the
            // winding.
            const Vector3 outward = n0 + n1;
            // When the strip would face inwards, b and d trade places. Their normals must move
            // with them, or the shading would run the wrong way round.
            const bool keep = Vector3::Dot(Vector3::Cross(b - a, c - a), outward) >= 0.f;
            const Vector3& second = keep ? b : d;
            const Vector3& fourth = keep ? d : b;
            const Vector3 nSecond = keep ? n1 : n0;
            const Vector3 nFourth = keep ? n0 : n1;
            // Uses the directions of the ring as normals instead of one flat normal, so
            // neighbouring strips share normals at their common edge and look round.
            Put(a, n0, colour);
            Put(second, nSecond, colour);
            Put(c, n1, colour);
            Put(a, n0, colour);
            Put(c, n1, colour);
            Put(fourth, nFourth, colour);
            // The end caps are fans from the axle, flat and facing along x. Only y and z of a and
            // b are used, so the same points serve both ends.
            for (float side : {-1.f, 1.f}) {
                Triangle({side * h, 0.f, 0.f}, {side * h, a.y, a.z}, {side * h, b.y, b.z},
                         {side, 0.f, 0.f}, colour);
            }
        }
    }

    bool empty() const { return vertices_.empty(); }

    Engine::Mesh& Build(Engine::World& world, std::string name) {
        auto& mesh = world.CreateAsset<Engine::Mesh>(std::move(name));
        // Taken before the moves below empty the vector. Build uses up the builder's data, so it
        // is called once for each builder.
        const std::size_t n = vertices_.size();
        mesh.SetVertices(std::move(vertices_));
        mesh.SetNormals(std::move(normals_));
        mesh.SetColors(std::move(colours_));
        // One default entry for each vertex keeps these arrays as long as the others.
        mesh.SetUV(std::vector<Engine::Vector2>(n));
        mesh.SetUV2(std::vector<Engine::Vector2>(n));
        // No vertex is shared between triangles, so the indices simply count 0, 1, 2 and on.
        std::vector<std::uint32_t> indices(n);
        for (std::size_t i = 0; i < n; ++i) {
            indices[i] = static_cast<std::uint32_t>(i);
        }
        mesh.SetTriangles(std::move(indices), 0);
        return mesh;
    }

private:
    // The offset moves positions only; normals are directions and stay as they are.
    void Put(const Vector3& position, const Vector3& normal, Color colour) {
        vertices_.push_back(position + offset_);
        normals_.push_back(normal);
        colours_.push_back(Color32::FromColor(colour));
    }

    Vector3 offset_;
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Color32> colours_;
};

// A model's meshes, in model space (origin on the ground, +z ahead). Painted panels and the
// stripe are white: their materials carry the colours. Trim and lights keep vertex colours and
// share one material, so the parts setup merges them into one mesh.
struct Shape {
    MeshBuilder paint;
    MeshBuilder stripe;
    MeshBuilder trim;
    MeshBuilder lights;
};

// The radius is also the height of the axles, since the wheels stand on the model's ground. x is
// half the distance between left and right wheels; front and back are the axles' places along z.
struct Wheels {
    float radius;
    float width;
    float x;
    float front;
    float back;
};

// What sets one model apart. The name serves as the key of the mesh cache, the name of the
// template and the name of the built object.
struct ModelSpec {
    std::string_view name;
    Wheels wheels;
    CarPaint paint;  // the template's own, shown until a skin paints it
    void (*build)(Shape&);
};

// Headlights at the front, tail lights at the back, at height y, x = +-x.
void Lamps(Shape& s, float front, float back, float y, float x, const Vector3& size) {
    for (float side : {-x, x}) {
        s.lights.Box({side, y, front}, size, kHeadlight);
        s.lights.Box({side, y, back}, size, kTailLight);
    }
}

void Bumpers(Shape& s, float front, float back, float y, float width) {
    // Each bar is 0.09 long, so it reaches 0.045 either way from its centre. The Compact's front
    // bar, at 0.905, runs from 0.86 to 0.95 and overlaps the body's end at 0.875, leaving no gap.
    const Vector3 size{width, 0.11f, 0.09f};
    s.trim.Box({0.f, y, front}, size, kBumper);
    s.trim.Box({0.f, y, back}, size, kBumper);
}

// Parts are stacked by height: the body ends at 0.37 + 0.15 = 0.52, the glass runs from there to
// 0.79, and the roof from 0.79 to 0.84. Moving one part means moving those above it.
void Compact(Shape& s) {
    s.paint.Box({0.f, 0.37f, 0.f}, {1.1f, 0.3f, 1.75f}, kWhite);
    s.trim.Frustum(0.f, -0.12f, 0.52f, 0.27f, 0.92f, 0.86f, 0.72f, 0.52f, kGlass);
    s.paint.Box({0.f, 0.815f, -0.12f}, {0.76f, 0.05f, 0.56f}, kWhite);
    // Stripes are thin boxes laid on a surface: this one spans 0.52 to 0.532 on the body's top, so
    // the two colours do not fight for the same plane.
    s.stripe.Box({0.f, 0.526f, 0.6f}, {0.2f, 0.012f, 0.55f}, kWhite);
    s.stripe.Box({0.f, 0.526f, -0.72f}, {0.2f, 0.012f, 0.31f}, kWhite);
    s.stripe.Box({0.f, 0.846f, -0.12f}, {0.2f, 0.012f, 0.56f}, kWhite);
    Bumpers(s, 0.905f, -0.905f, 0.275f, 1.14f);
    Lamps(s, 0.885f, -0.885f, 0.43f, 0.36f, {0.22f, 0.08f, 0.03f});
}

void Pickup(Shape& s) {
    s.paint.Box({0.f, 0.4f, 0.f}, {1.15f, 0.32f, 2.1f}, kWhite);
    // The cab forward, the open bed behind it.
    s.paint.Box({0.f, 0.63f, 0.22f}, {1.1f, 0.14f, 0.8f}, kWhite);
    s.trim.Frustum(0.f, 0.2f, 0.7f, 0.24f, 1.02f, 0.78f, 0.9f, 0.58f, kGlass);
    s.paint.Box({0.f, 0.965f, 0.2f}, {0.94f, 0.05f, 0.62f}, kWhite);
    // The bed's side walls stand on the body's top at 0.56 and end at z = -1.05, level with the
    // outer face of the tailgate below.
    for (float x : {-0.535f, 0.535f}) {
        s.paint.Box({x, 0.66f, -0.58f}, {0.08f, 0.2f, 0.94f}, kWhite);
    }
    s.paint.Box({0.f, 0.66f, -1.02f}, {1.15f, 0.2f, 0.06f}, kWhite);
    s.trim.Box({0.f, 0.565f, -0.58f}, {0.99f, 0.012f, 0.94f}, kFrame);
    s.stripe.Box({0.f, 0.566f, 0.85f}, {0.24f, 0.012f, 0.4f}, kWhite);
    for (float x : {-0.58f, 0.58f}) {
        // The body's side is at 0.575 and the stripe's outer face at 0.586, so the stripe stands
        // out by 0.011.
        s.stripe.Box({x, 0.45f, 0.f}, {0.012f, 0.08f, 2.0f}, kWhite);
    }
    Bumpers(s, 1.08f, -1.08f, 0.29f, 1.18f);
    Lamps(s, 1.055f, -1.055f, 0.47f, 0.4f, {0.2f, 0.08f, 0.03f});
}

void Sports(Shape& s) {
    // Narrower at the top than at the bottom, which slopes the sides. The glass starts where it
    // ends, at 0.38, and the roof at 0.58.
    s.paint.Frustum(0.f, 0.f, 0.16f, 0.22f, 1.2f, 1.95f, 1.1f, 1.8f, kWhite);
    s.trim.Frustum(0.f, -0.18f, 0.38f, 0.2f, 0.95f, 0.95f, 0.64f, 0.46f, kGlass);
    s.paint.Box({0.f, 0.6f, -0.18f}, {0.66f, 0.04f, 0.48f}, kWhite);
    // A wing on two posts at the back.
    for (float x : {-0.35f, 0.35f}) {
        // The posts reach up to 0.53 and the wing starts at 0.525, so they meet without a gap.
        s.trim.Box({x, 0.45f, -0.82f}, {0.06f, 0.16f, 0.06f}, kBumper);
    }
    s.stripe.Box({0.f, 0.545f, -0.84f}, {1.12f, 0.04f, 0.22f}, kWhite);
    for (float x : {-0.13f, 0.13f}) {
        s.stripe.Box({x, 0.386f, 0.55f}, {0.1f, 0.012f, 0.7f}, kWhite);
        s.stripe.Box({x, 0.626f, -0.18f}, {0.1f, 0.012f, 0.48f}, kWhite);
    }
    Bumpers(s, 1.0f, -1.0f, 0.2f, 1.16f);
    Lamps(s, 0.95f, -0.93f, 0.32f, 0.4f, {0.26f, 0.05f, 0.04f});
}

void Buggy(Shape& s) {
    // Wider at the top than at the base, the reverse of the other tapered parts.
    s.paint.Frustum(0.f, 0.f, 0.34f, 0.28f, 0.78f, 1.3f, 0.92f, 1.45f, kWhite);
    s.trim.Box({0.f, 0.72f, -0.5f}, {0.6f, 0.2f, 0.36f}, kFrame);
    // The roll cage.
    constexpr float kBar = 0.06f;
    for (float x : {-0.36f, 0.36f}) {
        for (float z : {0.18f, -0.3f}) {
            // Posts rise from the body's top at 0.62 to 1.14, which is the centre height of the
            // bars that join them.
            s.trim.Box({x, 0.88f, z}, {kBar, 0.52f, kBar}, kBumper);
        }
        s.trim.Box({x, 1.14f, -0.06f}, {kBar, kBar, 0.54f}, kBumper);
    }
    for (float z : {0.18f, -0.3f}) {
        s.trim.Box({0.f, 1.14f, z}, {0.78f, kBar, kBar}, kBumper);
    }
    s.stripe.Box({0.f, 0.626f, 0.42f}, {0.2f, 0.012f, 0.55f}, kWhite);
    s.trim.Box({0.f, 0.42f, 0.76f}, {0.9f, 0.08f, 0.06f}, kBumper);
    Lamps(s, 0.74f, -0.74f, 0.54f, 0.26f, {0.14f, 0.1f, 0.03f});
}

void Van(Shape& s) {
    s.paint.Box({0.f, 0.66f, -0.15f}, {1.15f, 0.84f, 1.6f}, kWhite);
    s.paint.Box({0.f, 0.44f, 0.82f}, {1.12f, 0.4f, 0.36f}, kWhite);
    // Half sunk into the front wall: the wall is at z = 0.65 and the pane runs from 0.645 to
    // 0.665. The side and rear panes are set in the same way.
    s.trim.Box({0.f, 0.86f, 0.655f}, {1.0f, 0.34f, 0.02f}, kGlass);
    for (float x : {-0.58f, 0.58f}) {
        s.trim.Box({x, 0.86f, 0.25f}, {0.02f, 0.3f, 0.62f}, kGlass);
        s.stripe.Box({x, 0.56f, -0.15f}, {0.015f, 0.12f, 1.6f}, kWhite);
    }
    s.trim.Box({0.f, 0.86f, -0.955f}, {0.8f, 0.28f, 0.02f}, kGlass);
    s.stripe.Box({0.f, 0.646f, 0.82f}, {0.24f, 0.012f, 0.36f}, kWhite);
    Bumpers(s, 1.02f, -0.98f, 0.29f, 1.18f);
    Lamps(s, 1.005f, -0.955f, 0.5f, 0.4f, {0.2f, 0.08f, 0.03f});
}

void Truck(Shape& s) {
    // The cab rests on this frame's top at 0.43. The cargo box starts at 0.45, and a gap of 0.1
    // stays between the box, ending at z = 0.35, and the cab.
    s.trim.Box({0.f, 0.36f, 0.f}, {1.0f, 0.14f, 2.6f}, kFrame);
    s.paint.Box({0.f, 0.81f, 0.85f}, {1.2f, 0.76f, 0.8f}, kWhite);
    s.trim.Box({0.f, 0.98f, 1.255f}, {1.05f, 0.3f, 0.02f}, kGlass);
    for (float x : {-0.605f, 0.605f}) {
        s.trim.Box({x, 0.98f, 0.95f}, {0.02f, 0.28f, 0.45f}, kGlass);
    }
    s.trim.Box({0.f, 0.62f, 1.256f}, {0.9f, 0.24f, 0.02f}, kBumper);
    // The cargo box takes the stripe's colour.
    s.stripe.Box({0.f, 0.95f, -0.45f}, {1.26f, 1.0f, 1.6f}, kWhite);
    // A thin upright strip down the middle of the rear wall, standing out 0.015 as the seam of the
    // doors.
    s.trim.Box({0.f, 0.95f, -1.255f}, {0.02f, 0.96f, 0.02f}, kFrame);
    s.paint.Box({0.f, 1.2f, 0.85f}, {1.2f, 0.02f, 0.8f}, kWhite);
    Bumpers(s, 1.33f, -1.3f, 0.33f, 1.22f);
    Lamps(s, 1.265f, -1.26f, 0.5f, 0.44f, {0.2f, 0.09f, 0.03f});
}

const std::array<ModelSpec, 6>& Specs() {
    // Static, so references and pointers into it stay good for the whole run; the registered
    // templates rely on that.
    static const std::array<ModelSpec, 6> specs{{
        {"Compact",
         {0.25f, 0.2f, 0.55f, 0.55f, -0.55f},
         {{0.96f, 0.96f, 0.94f, 1.f}, {0.88f, 0.12f, 0.12f, 1.f}},
         &Compact},
        {"Pickup",
         {0.28f, 0.22f, 0.57f, 0.7f, -0.7f},
         {{0.82f, 0.14f, 0.12f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},
         &Pickup},
        {"Sports",
         {0.24f, 0.24f, 0.6f, 0.65f, -0.62f},
         {{0.98f, 0.80f, 0.12f, 1.f}, {0.12f, 0.12f, 0.12f, 1.f}},
         &Sports},
        {"Buggy",
         {0.36f, 0.28f, 0.62f, 0.58f, -0.56f},
         {{0.66f, 0.86f, 0.16f, 1.f}, {0.12f, 0.12f, 0.12f, 1.f}},
         &Buggy},
        {"Van",
         {0.27f, 0.2f, 0.56f, 0.68f, -0.68f},
         {{0.10f, 0.68f, 0.62f, 1.f}, {0.95f, 0.95f, 0.95f, 1.f}},
         &Van},
        {"Truck",
         {0.32f, 0.24f, 0.58f, 0.85f, -0.8f},
         {{0.20f, 0.20f, 0.23f, 1.f}, {0.98f, 0.80f, 0.12f, 1.f}},
         &Truck},
    }};
    return specs;
}

const ModelSpec& SpecOf(std::string_view name) {
    for (const ModelSpec& spec : Specs()) {
        if (spec.name == name) {
            return spec;
        }
    }
    // An unknown name gives the first spec, the Compact, and not an error. Use IsCarModelName
    // first where the difference matters.
    return Specs()[0];
}

struct ModelMeshes {
    Ref<Engine::Mesh> paint;
    Ref<Engine::Mesh> stripe;
    Ref<Engine::Mesh> trim;
    Ref<Engine::Mesh> lights;
    Ref<Engine::Mesh> wheel;
};

// Shared by every car of one world. Keyed by the world's address; a new world at an old
// address finds the old world's assets dead and starts afresh.
struct WorldAssets {
    // Also tells whether the record belongs to a dead world: stale() looks at this asset alone.
    Ref<Engine::Material> material;
    Ref<Engine::Mesh> marker;
    Ref<Engine::Material> markerMaterial;
    std::map<std::string, ModelMeshes, std::less<>> models;
    // AI cars built so far in this world; picks the next one's model and paint.
    int aiModels = 0;

    // A record whose material was never made is new and not stale, so the sweep leaves it alone.
    bool stale() const { return !material.IsEmpty() && !material.IsLive(); }

    Engine::Material& Material(Engine::World& world) {
        if (!material) {
            auto& m = world.CreateAsset<Engine::Material>("Standard");
            m.SetName("CarTrim");
            // One material serves the trim, lights and wheels of many cars.
            m.SetEnableInstancing(true);
            material = &m;
        }
        return *material;
    }
    Engine::Mesh& Marker(Engine::World& world) {
        if (!marker) {
            marker = &Engine::Meshes::Sphere(world, 0.45f, 12);
        }
        return *marker;
    }
    Engine::Material& MarkerMaterial(Engine::World& world) {
        if (!markerMaterial) {
            auto& m = world.CreateAsset<Engine::Material>("Standard");
            m.SetName("CarMarker");
            m.SetColor({1.f, 0.9f, 0.2f, 1.f});
            markerMaterial = &m;
        }
        return *markerMaterial;
    }
    // In the body's space: its origin lies the wheels' radius above the model's.
    const ModelMeshes& Meshes(Engine::World& world, const ModelSpec& spec) {
        // Makes an empty entry on first use. If one of its five meshes is missing, all are built
        // again. Adding other models to a std::map leaves the returned reference valid.
        ModelMeshes& meshes = models[std::string(spec.name)];
        if (meshes.paint && meshes.stripe && meshes.trim && meshes.lights && meshes.wheel) {
            return meshes;
        }
        Shape shape;
        // Cancels the height at which BuildModel puts the body. For the Compact, a point at 0.37
        // is stored at 0.12, and the body's 0.25 brings it back to 0.37. The body can then lean
        // about the height of its axles.
        const Vector3 pivot{0.f, -spec.wheels.radius, 0.f};
        for (MeshBuilder* b : {&shape.paint, &shape.stripe, &shape.trim, &shape.lights}) {
            b->SetOffset(pivot);
        }
        spec.build(shape);
        const std::string name(spec.name);
        meshes.paint = &shape.paint.Build(world, name + "Paint");
        meshes.stripe = &shape.stripe.Build(world, name + "Stripe");
        meshes.trim = &shape.trim.Build(world, name + "Trim");
        meshes.lights = &shape.lights.Build(world, name + "Lights");
        // Gets no offset: a wheel is centred on its own axle, so turning its transform spins it in
        // place.
        MeshBuilder wheel;
        wheel.CylinderX(spec.wheels.radius, spec.wheels.width, kTyreSegments, kTyre);
        // A little wider than the tyre, so the hubs show on both sides.
        wheel.CylinderX(spec.wheels.radius * 0.52f, spec.wheels.width + 0.02f, kHubSegments, kHub);
        meshes.wheel = &wheel.Build(world, name + "Wheel");
        return meshes;
    }
};

WorldAssets& AssetsOf(Engine::World& world) {
    static std::unordered_map<const Engine::World*, WorldAssets> all;
    // The sweep must come before the lookup. A new world at a reused address would otherwise get
    // the old record with its dead assets and its running count. References to other records
    // survive both steps.
    std::erase_if(all, [](const auto& entry) { return entry.second.stale(); });
    return all[&world];
}

Engine::SceneObject& Child(Engine::SceneObject& parent, const char* name, const Vector3& position) {
    Engine::SceneObject& child = parent.world().CreateObject(name, &parent.transform());
    child.transform().SetLocalPosition(position);
    // The layer is copied once, at creation, so the parent's layer has to be set before its
    // children are built.
    child.SetLayer(parent.layer());
    return child;
}

Engine::SceneObject& MeshChild(Engine::SceneObject& parent, const char* name, Engine::Mesh& mesh,
                               Engine::Material& material, const Vector3& position) {
    Engine::SceneObject& child = Child(parent, name, position);
    // Both are set as shared, so the child uses the caller's assets and makes no copies.
    child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
    child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&material);
    return child;
}

// The copy's own paint and stripe materials, gone with the copy.
class CarModelPaint : public Engine::Component {
public:
    Ref<Engine::Material> paint;
    Ref<Engine::Material> stripe;

    void OnDestroyed() override {
        // Destroys what this copy alone uses; the cached meshes and the trim material are left to
        // the other cars. A material that is already gone gives null and is only reset.
        for (Ref<Engine::Material>* m : {&paint, &stripe}) {
            if (Engine::Material* material = m->get()) {
                world().DestroyImmediate(*material);
            }
            m->Reset();
        }
    }
};

Engine::Material& PaintMaterial(Engine::World& world, const char* name, const Color& colour) {
    // A fresh asset on each call, never cached, so someone has to destroy it; BuildModel gives
    // that task to CarModelPaint.
    auto& m = world.CreateAsset<Engine::Material>("Standard");
    m.SetName(name);
    m.SetColor(colour);
    return m;
}

// A painted part whose colour follows the skin item `item` of the model's skin user.
void PaintedPart(Engine::SceneObject& body, const char* name, Engine::Mesh& mesh,
                 Engine::Material& material, UniSkin::SkinUserBase& skins, const char* item) {
    Engine::SceneObject& part = MeshChild(body, name, mesh, material, {});
    // Recolours the material itself and not the renderer, which is why each car needs materials of
    // its own: with shared ones, one skin would paint every car.
    auto& applicator = part.AddComponent<UniSkin::SkinItemApplicator_SharedMaterialColor>();
    applicator.skinItemName = item;
    applicator.skinUser = &skins;
    applicator.material = &material;
}

Engine::SceneObject& BuildModel(Engine::SceneObject& root, const ModelSpec& spec,
                                const CarPaint& paint) {
    Engine::World& world = root.world();
    WorldAssets& assets = AssetsOf(world);
    Engine::Material& trim = assets.Material(world);
    const ModelMeshes& meshes = assets.Meshes(world, spec);
    const Wheels& w = spec.wheels;

    auto& model = root.AddComponent<Quillfern::CarModel>();
    auto& skins = root.AddComponent<UniSkin::SkinUserSimple>();
    auto& parts = root.AddComponent<GameKit::VehicleModelParts>();
    auto& colours = root.AddComponent<CarModelPaint>();
    // Stored in the component as soon as they are made, so they go when the root does.
    colours.paint = &PaintMaterial(world, "CarPaint", paint.body);
    colours.stripe = &PaintMaterial(world, "CarStripe", paint.stripe);

    // The container comes first: the motor leans it as the car's suspension.
    Engine::SceneObject& container = Child(root, "Container", {});
    // Raised by the wheel radius, the counterpart of the offset in the meshes.
    Engine::SceneObject& body = Child(container, "Body", {0.f, w.radius, 0.f});
    PaintedPart(body, "Paint", *meshes.paint, *colours.paint, skins, kCarPaintItem);
    PaintedPart(body, "Stripe", *meshes.stripe, *colours.stripe, skins, kCarStripeItem);
    MeshChild(body, "Trim", *meshes.trim, trim, {});
    MeshChild(body, "Lights", *meshes.lights, trim, {});
    // A front wheel hangs on a pivot of its own, so it can be steered by one transform and rolled
    // by the other. The back wheels need no steering and hang straight on the container.
    Engine::SceneObject& pivotLeft = Child(container, "WheelPivotFL", {-w.x, w.radius, w.front});
    Engine::SceneObject& pivotRight = Child(container, "WheelPivotFR", {w.x, w.radius, w.front});
    Engine::SceneObject& frontLeft = MeshChild(pivotLeft, "WheelFL", *meshes.wheel, trim, {});
    Engine::SceneObject& frontRight = MeshChild(pivotRight, "WheelFR", *meshes.wheel, trim, {});
    Engine::SceneObject& backLeft =
        MeshChild(container, "WheelBL", *meshes.wheel, trim, {-w.x, w.radius, w.back});
    Engine::SceneObject& backRight =
        MeshChild(container, "WheelBR", *meshes.wheel, trim, {w.x, w.radius, w.back});
    parts.SetBody(&body.transform());
    // The order is front left, front right, back left, back right.
    parts.SetWheels(&frontLeft.transform(), &frontRight.transform(), &backLeft.transform(),
                    &backRight.transform());

    model.modelSkinUser = &skins;
    model.vehicleModel = &root.transform();
    model.body = &body.transform();
    model.frontLeftWheel = &frontLeft.transform();
    model.frontRightWheel = &frontRight.transform();
    model.backLeftWheel = &backLeft.transform();
    model.backRightWheel = &backRight.transform();
    return root;
}

}  // namespace

// A view of a constant array, valid for the whole run.
std::span<const std::string_view> CarModelNames() {
    return kModelNames;
}

bool IsCarModelName(std::string_view name) {
    // An exact match, case included.
    return std::find(kModelNames.begin(), kModelNames.end(), name) != kModelNames.end();
}

void RegisterCarModelTemplates(Engine::World& world) {
    for (const ModelSpec& spec : Specs()) {
        // The lambda runs later, so it keeps a pointer to the spec in the static array and not a
        // reference to the loop's variable.
        const ModelSpec* s = &spec;
        world.templates().Register(std::string(spec.name), [s](Engine::SceneObject& root) {
            BuildModel(root, *s, s->paint);
        });
    }
}

CarPaint PlayerCarPaint() {
    // The same two colours as the Compact's entry in Specs(), written out again here.
    return {{0.96f, 0.96f, 0.94f, 1.f}, {0.88f, 0.12f, 0.12f, 1.f}};
}

std::span<const CarPaint> AiCarPaints() {
    return kAiPaints;
}

float ModelDepthBelowRoot(float bodyRadius) {
    // A body of radius 0.5 puts the model's origin 0.55 below its centre.
    return bodyRadius + kModelBelowBody;
}

Engine::SceneObject& BuildCarModelObject(Engine::Transform& parent, std::string_view model,
                                         const CarPaint& paint) {
    const ModelSpec& spec = SpecOf(model);
    // Named after the spec that was found and not after the request, so an unknown name yields an
    // object called Compact.
    Engine::SceneObject& root = Child(parent.sceneObject(), std::string(spec.name).c_str(), {});
    return BuildModel(root, spec, paint);
}

Engine::SceneObject& BuildCarModelHolder(Engine::Transform& root, float bodyRadius) {
    Engine::SceneObject& rootObject = root.sceneObject();
    // Holds the height correction, so a model built under it can sit at its local origin and be
    // swapped without working it out again.
    Engine::SceneObject& holder =
        Child(rootObject, "Model", {0.f, -ModelDepthBelowRoot(bodyRadius), 0.f});
    // At the body's height: the camera looks over the car, not at the ground under it.
    Child(rootObject, "CameraTarget", {0.f, 0.f, kCameraLead})
        .AddComponent<GameKit::CameraTarget>();
    return holder;
}

Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius,
                                   const CarPaint& paint) {
    Engine::SceneObject& holder = BuildCarModelHolder(root, bodyRadius);
    return BuildCarModelObject(holder.transform(), kDefaultCarModel, paint);
}

Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius, CarLook look,
                                   std::string_view aiModel) {
    // A player's car ignores aiModel and takes no turn, so it does not shift the AI cars'
    // sequence.
    if (look == CarLook::Player) {
        return BuildCarModel(root, bodyRadius, PlayerCarPaint());
    }
    WorldAssets& assets = AssetsOf(root.sceneObject().world());
    // Counts from 0 and moves on even when aiModel names the model, so the paints keep changing.
    const auto turn = static_cast<std::size_t>(assets.aiModels++);
    Engine::SceneObject& holder = BuildCarModelHolder(root, bodyRadius);
    const std::string_view model =
        aiModel.empty() ? kModelNames[turn % kModelNames.size()] : aiModel;
    // Turn 7 gives model 7 % 6 = 1, the Pickup, in paint 7 % 8 = 7, plum. With 6 models and 8
    // paints, the same pair returns after 24 cars.
    return BuildCarModelObject(holder.transform(), model, kAiPaints[turn % kAiPaints.size()]);
}

Engine::SceneObject& BuildCarMarker(Engine::Transform& root, float height) {
    Engine::SceneObject& rootObject = root.sceneObject();
    WorldAssets& assets = AssetsOf(rootObject.world());
    Engine::SceneObject& marker =
        MeshChild(rootObject, "Marker", assets.Marker(rootObject.world()),
                  assets.MarkerMaterial(rootObject.world()), {0.f, height, 0.f});
    // Starts hidden; the caller shows it through the returned reference. Its mesh and material are
    // shared, so recolouring one marker would recolour them all.
    marker.SetActive(false);
    return marker;
}

}  // namespace Content
