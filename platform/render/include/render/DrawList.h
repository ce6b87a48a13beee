#pragma once

#include <cstdint>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Matrix4x4.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Mesh.h"

namespace Engine {

class Material;
class MaterialPropertyBlock;
class Renderer;
class StaticMeshBatch;
class Texture2D;

// One draw call: index ranges of one mesh with one material, once per instance matrix.
// The pointers stay valid until the render system's next frame or until any object they name is
// destroyed, whichever comes first; a backend reads them inside Draw().
struct DrawItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    // Per-renderer overrides of the material's values; null when there are none.
    const MaterialPropertyBlock* properties = nullptr;
    // The (first) renderer drawn; null for a static batch.
    const Renderer* renderer = nullptr;
    const StaticMeshBatch* batch = nullptr;
    std::uint32_t firstRange = 0;  // into DrawList::ranges
    std::uint32_t rangeCount = 0;
    std::uint32_t firstInstance = 0;  // into DrawList::matrices (local to world)
    std::uint32_t instanceCount = 1;
    int renderQueue = 2000;
    // Squared distance from the camera to the bounds' centre.
    float sqrDistance = 0.0f;
};

struct LightData {
    LightType type = LightType::Directional;
    Vector3 position;
    Vector3 direction = Vector3::forward();  // the way the light travels
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
};

// What one camera draws in a frame, in order: by render queue; within the opaque queues grouped
// by material and mesh, within the transparent ones back to front.
struct DrawList {
    const Camera* camera = nullptr;
    // Null when drawing to the screen.
    const Texture2D* targetTexture = nullptr;
    int targetWidth = 0;
    int targetHeight = 0;
    Rect pixelRect;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor;
    Matrix4x4 worldToCamera = Matrix4x4::identity();
    Matrix4x4 projection = Matrix4x4::identity();
    Matrix4x4 viewProjection = Matrix4x4::identity();
    Vector3 cameraPosition;

    std::vector<DrawItem> items;
    std::vector<IndexRange> ranges;
    std::vector<Matrix4x4> matrices;
    std::vector<LightData> lights;
    Color ambientLight;
    // The world's global shader values.
    const MaterialPropertyBlock* globals = nullptr;

    int drawCalls() const { return static_cast<int>(items.size()); }
};

}  // namespace Engine
