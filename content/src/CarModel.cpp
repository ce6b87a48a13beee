#include "content/CarModel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Mathf.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/CameraTarget.h"
#include "players/VehicleModelParts.h"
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

// Sizes in metres. The car is about as wide as the body sphere and fits on one tile; the wheels
// keep the sizes the motor's tuning was made with.
constexpr float kWheelRadius = 0.25f;
constexpr float kWheelWidth = 0.2f;
constexpr float kWheelX = 0.55f;
constexpr float kWheelZ = 0.55f;
constexpr float kHubRadius = 0.13f;
constexpr int kTyreSegments = 16;
constexpr int kHubSegments = 10;

constexpr Vector3 kChassisSize{1.1f, 0.3f, 1.75f};
constexpr float kChassisBottom = 0.22f;
constexpr float kChassisTop = kChassisBottom + 0.3f;
// The cabin narrows upwards, so its glass reads as windscreen and windows from behind.
constexpr float kCabinHeight = 0.27f;
constexpr float kCabinBottomWidth = 0.92f;
constexpr float kCabinBottomLength = 0.86f;
constexpr float kCabinTopWidth = 0.72f;
constexpr float kCabinTopLength = 0.52f;
constexpr float kCabinZ = -0.12f;
constexpr float kRoofThickness = 0.05f;
constexpr float kStripeWidth = 0.2f;

// The camera target is this far ahead of the body's centre: a camera looking at it shows more
// of the way ahead than of the car.
constexpr float kCameraLead = 2.5f;

// The model's origin sits this far below the body's bottom, so the root's ground probe (the
// model's height) reaches the floor while the car rests on it.
constexpr float kModelBelowBody = 0.05f;

constexpr Color kGlass{0.13f, 0.17f, 0.24f, 1.f};
constexpr Color kBumper{0.16f, 0.16f, 0.17f, 1.f};
constexpr Color kHeadlight{1.f, 0.95f, 0.72f, 1.f};
constexpr Color kTailLight{0.85f, 0.07f, 0.07f, 1.f};
constexpr Color kTyre{0.09f, 0.09f, 0.1f, 1.f};
constexpr Color kHub{0.78f, 0.79f, 0.82f, 1.f};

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

// Flat-shaded triangles with vertex colours; each face keeps its own vertices.
class MeshBuilder {
public:
    // `outward` points away from the solid: the winding is chosen so the face looks that way.
    void Triangle(Vector3 a, Vector3 b, Vector3 c, const Vector3& outward, Color colour) {
        if (Vector3::Dot(Vector3::Cross(b - a, c - a), outward) < 0.f) {
            std::swap(b, c);
        }
        const Vector3 n = Vector3::Cross(b - a, c - a).Normalized();
        Put(a, n, colour);
        Put(b, n, colour);
        Put(c, n, colour);
    }
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Vector3& outward, Color colour) {
        Triangle(a, b, c, outward, colour);
        Triangle(a, c, d, outward, colour);
    }

    // A solid between two horizontal rectangles centred over (x, z): the bottom one at `bottom`,
    // the top one `height` above, each with its own width (x) and length (z).
    void Frustum(float x, float z, float bottom, float height, float bottomWidth,
                 float bottomLength, float topWidth, float topLength, Color colour) {
        std::array<Vector3, 8> p;
        for (int i = 0; i < 4; ++i) {
            const float sx = (i == 1 || i == 2) ? 1.f : -1.f;
            const float sz = (i >= 2) ? 1.f : -1.f;
            p[static_cast<std::size_t>(i)] = {x + sx * bottomWidth * 0.5f, bottom,
                                              z + sz * bottomLength * 0.5f};
            p[static_cast<std::size_t>(i + 4)] = {x + sx * topWidth * 0.5f, bottom + height,
                                                  z + sz * topLength * 0.5f};
        }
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

    void Box(const Vector3& centre, const Vector3& size, Color colour) {
        Frustum(centre.x, centre.z, centre.y - size.y * 0.5f, size.y, size.x, size.z, size.x,
                size.z, colour);
    }

    // A cylinder along x centred on the origin, smooth round its side.
    void CylinderX(float radius, float width, int segments, Color colour) {
        const float h = width * 0.5f;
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
            const Vector3 outward = n0 + n1;
            const bool keep = Vector3::Dot(Vector3::Cross(b - a, c - a), outward) >= 0.f;
            const Vector3& second = keep ? b : d;
            const Vector3& fourth = keep ? d : b;
            const Vector3 nSecond = keep ? n1 : n0;
            const Vector3 nFourth = keep ? n0 : n1;
            Put(a, n0, colour);
            Put(second, nSecond, colour);
            Put(c, n1, colour);
            Put(a, n0, colour);
            Put(c, n1, colour);
            Put(fourth, nFourth, colour);
            for (float side : {-1.f, 1.f}) {
                Triangle({side * h, 0.f, 0.f}, {side * h, a.y, a.z}, {side * h, b.y, b.z},
                         {side, 0.f, 0.f}, colour);
            }
        }
    }

    Engine::Mesh& Build(Engine::World& world, std::string name) {
        auto& mesh = world.CreateAsset<Engine::Mesh>(std::move(name));
        const std::size_t n = vertices_.size();
        mesh.SetVertices(std::move(vertices_));
        mesh.SetNormals(std::move(normals_));
        mesh.SetColors(std::move(colours_));
        mesh.SetUV(std::vector<Engine::Vector2>(n));
        mesh.SetUV2(std::vector<Engine::Vector2>(n));
        std::vector<std::uint32_t> indices(n);
        for (std::size_t i = 0; i < n; ++i) {
            indices[i] = static_cast<std::uint32_t>(i);
        }
        mesh.SetTriangles(std::move(indices), 0);
        return mesh;
    }

private:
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

// The body leans about the axles' height.
constexpr float kBodyPivot = kWheelRadius;

// In the body's space: its origin lies kBodyPivot above the model's, which is on the ground.
Engine::Mesh& BodyMesh(Engine::World& world, const CarPaint& paint) {
    MeshBuilder b;
    b.SetOffset({0.f, -kBodyPivot, 0.f});
    const float halfLength = kChassisSize.z * 0.5f;
    b.Box({0.f, (kChassisBottom + kChassisTop) * 0.5f, 0.f}, kChassisSize, paint.body);
    b.Frustum(0.f, kCabinZ, kChassisTop, kCabinHeight, kCabinBottomWidth, kCabinBottomLength,
              kCabinTopWidth, kCabinTopLength, kGlass);
    const float roofBottom = kChassisTop + kCabinHeight;
    b.Box({0.f, roofBottom + kRoofThickness * 0.5f, kCabinZ},
          {kCabinTopWidth + 0.04f, kRoofThickness, kCabinTopLength + 0.04f}, paint.body);
    // The stripe runs over hood, roof and boot: it shows the heading from above and behind.
    constexpr float kStripeThickness = 0.012f;
    const float hoodStart = kCabinZ + kCabinBottomLength * 0.5f;
    const float bootEnd = kCabinZ - kCabinBottomLength * 0.5f;
    b.Box({0.f, kChassisTop + kStripeThickness * 0.5f, (hoodStart + halfLength) * 0.5f},
          {kStripeWidth, kStripeThickness, halfLength - hoodStart}, paint.stripe);
    b.Box({0.f, kChassisTop + kStripeThickness * 0.5f, (bootEnd - halfLength) * 0.5f},
          {kStripeWidth, kStripeThickness, halfLength + bootEnd}, paint.stripe);
    b.Box({0.f, roofBottom + kRoofThickness + kStripeThickness * 0.5f, kCabinZ},
          {kStripeWidth, kStripeThickness, kCabinTopLength + 0.04f}, paint.stripe);
    constexpr Vector3 kBumperSize{1.14f, 0.11f, 0.09f};
    for (float side : {-1.f, 1.f}) {
        b.Box({0.f, kChassisBottom + kBumperSize.y * 0.5f, side * (halfLength + 0.03f)},
              kBumperSize, kBumper);
        const Color lamp = side > 0.f ? kHeadlight : kTailLight;
        for (float x : {-0.36f, 0.36f}) {
            b.Box({x, kChassisTop - 0.09f, side * (halfLength + 0.01f)}, {0.22f, 0.08f, 0.03f},
                  lamp);
        }
    }
    return b.Build(world, "CarBody");
}

Engine::Mesh& WheelMesh(Engine::World& world) {
    MeshBuilder b;
    b.CylinderX(kWheelRadius, kWheelWidth, kTyreSegments, kTyre);
    // A little wider than the tyre, so the hubs show on both sides.
    b.CylinderX(kHubRadius, kWheelWidth + 0.02f, kHubSegments, kHub);
    return b.Build(world, "CarWheel");
}

// Shared by every car of one world. Keyed by the world's address; a new world at an old
// address finds the old world's assets dead and starts afresh.
struct WorldAssets {
    Ref<Engine::Material> material;
    Ref<Engine::Mesh> wheel;
    Ref<Engine::Mesh> marker;
    Ref<Engine::Material> markerMaterial;
    std::vector<std::pair<CarPaint, Ref<Engine::Mesh>>> bodies;
    int aiModels = 0;

    bool stale() const { return !material.IsEmpty() && !material.IsLive(); }

    Engine::Material& Material(Engine::World& world) {
        if (!material) {
            auto& m = world.CreateAsset<Engine::Material>("Standard");
            m.SetName("CarPaint");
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
    Engine::Mesh& Wheel(Engine::World& world) {
        if (!wheel) {
            wheel = &WheelMesh(world);
        }
        return *wheel;
    }
    Engine::Mesh& Body(Engine::World& world, const CarPaint& paint) {
        const auto same = [&paint](const CarPaint& other) {
            return Color32::FromColor(other.body) == Color32::FromColor(paint.body) &&
                   Color32::FromColor(other.stripe) == Color32::FromColor(paint.stripe);
        };
        for (auto& [known, mesh] : bodies) {
            if (same(known) && mesh) {
                return *mesh;
            }
        }
        Engine::Mesh& mesh = BodyMesh(world, paint);
        bodies.emplace_back(paint, &mesh);
        return mesh;
    }
};

WorldAssets& AssetsOf(Engine::World& world) {
    static std::unordered_map<const Engine::World*, WorldAssets> all;
    std::erase_if(all, [](const auto& entry) { return entry.second.stale(); });
    return all[&world];
}

Engine::SceneObject& Child(Engine::SceneObject& parent, const char* name, const Vector3& position) {
    Engine::SceneObject& child = parent.world().CreateObject(name, &parent.transform());
    child.transform().SetLocalPosition(position);
    return child;
}

Engine::SceneObject& MeshChild(Engine::SceneObject& parent, const char* name, Engine::Mesh& mesh,
                               Engine::Material& material, const Vector3& position) {
    Engine::SceneObject& child = Child(parent, name, position);
    child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
    child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&material);
    return child;
}

Engine::SceneObject& Build(Engine::Transform& root, float bodyRadius, const CarPaint& paint,
                           WorldAssets& assets) {
    Engine::SceneObject& rootObject = root.sceneObject();
    Engine::World& world = rootObject.world();
    Engine::Material& material = assets.Material(world);
    Engine::Mesh& wheel = assets.Wheel(world);

    Engine::SceneObject& model =
        Child(rootObject, "Model", {0.f, -(bodyRadius + kModelBelowBody), 0.f});
    auto& parts = model.AddComponent<GameKit::VehicleModelParts>();
    Engine::SceneObject& container = Child(model, "Container", {});
    Engine::SceneObject& body =
        MeshChild(container, "Body", assets.Body(world, paint), material, {0.f, kBodyPivot, 0.f});
    Engine::SceneObject& pivotLeft =
        Child(container, "WheelPivotFL", {-kWheelX, kWheelRadius, kWheelZ});
    Engine::SceneObject& pivotRight =
        Child(container, "WheelPivotFR", {kWheelX, kWheelRadius, kWheelZ});
    Engine::SceneObject& frontLeft = MeshChild(pivotLeft, "WheelFL", wheel, material, {});
    Engine::SceneObject& frontRight = MeshChild(pivotRight, "WheelFR", wheel, material, {});
    Engine::SceneObject& backLeft =
        MeshChild(container, "WheelBL", wheel, material, {-kWheelX, kWheelRadius, -kWheelZ});
    Engine::SceneObject& backRight =
        MeshChild(container, "WheelBR", wheel, material, {kWheelX, kWheelRadius, -kWheelZ});
    parts.SetBody(&body.transform());
    parts.SetWheels(&frontLeft.transform(), &frontRight.transform(), &backLeft.transform(),
                    &backRight.transform());

    // At the body's height: the camera looks over the car, not at the ground under it.
    Child(rootObject, "CameraTarget", {0.f, 0.f, kCameraLead})
        .AddComponent<GameKit::CameraTarget>();
    return model;
}

}  // namespace

CarPaint PlayerCarPaint() {
    return {{0.96f, 0.96f, 0.94f, 1.f}, {0.88f, 0.12f, 0.12f, 1.f}};
}

std::span<const CarPaint> AiCarPaints() {
    return kAiPaints;
}

Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius,
                                   const CarPaint& paint) {
    return Build(root, bodyRadius, paint, AssetsOf(root.sceneObject().world()));
}

Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius, CarLook look) {
    WorldAssets& assets = AssetsOf(root.sceneObject().world());
    if (look == CarLook::Player) {
        return Build(root, bodyRadius, PlayerCarPaint(), assets);
    }
    const std::size_t index = static_cast<std::size_t>(assets.aiModels++) % kAiPaints.size();
    return Build(root, bodyRadius, kAiPaints[index], assets);
}

Engine::SceneObject& BuildCarMarker(Engine::Transform& root, float height) {
    Engine::SceneObject& rootObject = root.sceneObject();
    WorldAssets& assets = AssetsOf(rootObject.world());
    Engine::SceneObject& marker =
        MeshChild(rootObject, "Marker", assets.Marker(rootObject.world()),
                  assets.MarkerMaterial(rootObject.world()), {0.f, height, 0.f});
    marker.SetActive(false);
    return marker;
}

}  // namespace Content
