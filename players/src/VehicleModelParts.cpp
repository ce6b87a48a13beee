/*
 * Prepares a vehicle's body and wheels for drawing, with flags choosing the steps. Setup raises
 * onSetupBegin, merges body meshes that share a material, applies shadow settings and static
 * batching, treats the wheels in a similar way and raises onSetupEnd. Merging has to come first,
 * so that the later steps also reach the combined renderers. CombineBody picks and groups the
 * pieces, Merge builds one mesh per group, and the original renderers are then switched off.
 */
#include "players/VehicleModelParts.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/MeshUtils.h"
#include "engine/Matrix4x4.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/MeshFilter.h"
#include "render/Renderer.h"

namespace GameKit {

namespace {

void OverrideRendererProperties(Engine::Transform& root) {
    for (Engine::Renderer* renderer :
         root.sceneObject().GetComponentsInChildren<Engine::Renderer>(true)) {
        renderer->SetShadowCastingMode(Engine::ShadowCastingMode::On);
        renderer->SetReceiveShadows(false);
    }
}

struct Piece {
    Engine::MeshRenderer* renderer = nullptr;
    Engine::Mesh* mesh = nullptr;
};

// Every piece's mesh in the body's space, one mesh.
Engine::Mesh& Merge(Engine::World& world, const Engine::Transform& body,
                    const std::vector<Piece>& pieces, const std::string& name) {
    std::vector<Engine::Vector3> vertices;
    std::vector<Engine::Vector3> normals;
    std::vector<Engine::Vector2> uv;
    std::vector<Engine::Vector2> uv2;
    std::vector<Engine::Color32> colors;
    std::vector<std::uint32_t> triangles;
    // A piece without colours or second coordinates gets the neutral ones: white, zero.
    bool anyColors = false;
    bool anyUv2 = false;
    const Engine::Matrix4x4 toBody = body.worldToLocalMatrix();
    for (const Piece& piece : pieces) {
        // Read from right to left: from the piece's own space to the world, then into the body's
        // space.
        const Engine::Matrix4x4 m = toBody * piece.renderer->transform().localToWorldMatrix();
        // Indices in a piece count from its own first vertex. After a first piece of 4 vertices,
        // index 0 of the second must become 4.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const auto& v = piece.mesh->vertices();
        const auto& n = piece.mesh->normals();
        const auto& t = piece.mesh->uv();
        const auto& t2 = piece.mesh->uv2();
        const auto& c = piece.mesh->colors();
        anyColors |= !c.empty();
        anyUv2 |= !t2.empty();
        for (std::size_t i = 0; i < v.size(); ++i) {
            vertices.push_back(m.MultiplyPoint3x4(v[i]));
            // Scale in the matrix changes a normal's length, so it is normalized again. Each list
            // gets one entry per vertex even where the piece has none, or later pieces would be
            // out of step.
            normals.push_back(i < n.size() ? m.MultiplyVector(n[i]).Normalized()
                                           : Engine::Vector3::up());
            uv.push_back(i < t.size() ? t[i] : Engine::Vector2{});
            uv2.push_back(i < t2.size() ? t2[i] : Engine::Vector2{});
            colors.push_back(i < c.size() ? c[i] : Engine::Color32{255, 255, 255, 255});
        }
        // Reading only the first submesh is enough because CombineBody lets through only meshes
        // that have exactly one.
        for (std::uint32_t index : piece.mesh->GetTriangles(0)) {
            triangles.push_back(base + index);
        }
    }
    auto& mesh = world.CreateAsset<Engine::Mesh>(name);
    mesh.SetVertices(std::move(vertices));
    mesh.SetNormals(std::move(normals));
    mesh.SetUV(std::move(uv));
    // The list was filled for each vertex to stay aligned, but it is stored only if some piece
    // really had second coordinates; the colours below work the same way.
    if (anyUv2) {
        mesh.SetUV2(std::move(uv2));
    }
    if (anyColors) {
        mesh.SetColors(std::move(colors));
    }
    mesh.SetTriangles(std::move(triangles), 0);
    return mesh;
}

}  // namespace

void VehicleModelParts::SetWheels(Engine::Transform* frontLeft, Engine::Transform* frontRight,
                                  Engine::Transform* backLeft, Engine::Transform* backRight) {
    _frontLeftWheel = frontLeft;
    _frontRightWheel = frontRight;
    _backLeftWheel = backLeft;
    _backRightWheel = backRight;
}

void VehicleModelParts::OnFirstFrame() {
    Setup();
}

void VehicleModelParts::CombineBody(Engine::Transform& body) {
    // Only single-mesh, single-material renderers are merged: each then belongs to one group
    // and can simply be switched off.
    std::vector<std::pair<Engine::Material*, std::vector<Piece>>> groups;
    for (Engine::MeshRenderer* renderer :
         body.sceneObject().GetComponentsInChildren<Engine::MeshRenderer>()) {
        Engine::Mesh* mesh = renderer->renderMesh();
        Engine::Material* material = renderer->sharedMaterial();
        // A disabled renderer must stay out, or its hidden shape would appear in the merged mesh.
        // A property block belongs to a single renderer and would be lost in the merge.
        if (!renderer->enabled() || mesh == nullptr || material == nullptr ||
            mesh->subMeshCount() != 1 || renderer->materialCount() != 1 ||
            renderer->HasPropertyBlock()) {
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [material](const auto& g) { return g.first == material; });
        if (it == groups.end()) {
            groups.emplace_back(material, std::vector<Piece>{});
            it = groups.end() - 1;
        }
        it->second.push_back({renderer, mesh});
    }
    int index = 0;
    for (auto& [material, pieces] : groups) {
        // Merging a single piece would save nothing. The number advances only for merged groups:
        // sizes 3, 1 and 2 give "Combined 0" and "Combined 1".
        if (pieces.size() < 2) {
            continue;
        }
        const std::string name = "Combined " + std::to_string(index++);
        Engine::Mesh& mesh = Merge(world(), body, pieces, name);
        Engine::SceneObject& child = world().CreateObject(name, &body);
        child.SetLayer(body.sceneObject().layer());
        // The vertices are already in the body's space, so the child must add no offset, rotation
        // or scale of its own.
        child.transform().SetLocalPosition({});
        child.transform().SetLocalRotation(Engine::Quaternion::identity());
        child.transform().SetLocalScale(Engine::Vector3::one());
        child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(material);
        // The pieces' objects stay in the hierarchy and only stop drawing. If Setup runs again
        // with no parts added, each merged material has just its combined renderer enabled, so
        // nothing is merged twice.
        for (const Piece& piece : pieces) {
            piece.renderer->SetEnabled(false);
        }
    }
}

void VehicleModelParts::Setup() {
    // A handler of onSetupBegin may destroy this component; the reference notices that, and no
    // member is touched afterwards.
    const Engine::Ref<VehicleModelParts> self(this);
    onSetupBegin.Invoke();
    if (!self) {
        return;
    }
    if (Engine::Transform* body = _body.get()) {
        if (_combineBody) {
            CombineBody(*body);
        }
        if (_overrideRendererProperties) {
            OverrideRendererProperties(*body);
        }
        if (_staticBatchBody) {
            MeshUtils::StaticBatch(body);
        }
    }
    for (const auto& ref : {_frontLeftWheel, _frontRightWheel, _backLeftWheel, _backRightWheel}) {
        Engine::Transform* wheel = ref.get();
        // Wheels are optional, so a model with fewer than four is set up with those it has.
        if (wheel == nullptr) {
            continue;
        }
        if (_overrideRendererProperties) {
            OverrideRendererProperties(*wheel);
        }
        if (_staticBatchWheels) {
            MeshUtils::StaticBatch(wheel);
        }
        // The flag is set on the shared materials themselves, so it also applies to other
        // renderers that use them.
        if (_enableInstancingWheels) {
            for (Engine::Renderer* renderer :
                 wheel->sceneObject().GetComponentsInChildren<Engine::Renderer>(true)) {
                for (const auto& material : renderer->sharedMaterials()) {
                    if (Engine::Material* m = material.get()) {
                        m->SetEnableInstancing(true);
                    }
                }
            }
        }
    }
    // Raised even when there is no body and no wheel, but not when a handler destroyed the
    // component at the start.
    onSetupEnd.Invoke();
}

}  // namespace GameKit
