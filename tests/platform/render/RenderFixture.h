/*
 * Gives each render test a world with its render system already looked up, and helpers that build
 * what a frame needs: a drawable object, a camera, a material. The helpers create through the
 * world and return references, so a test can go on changing what it was given.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/World.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"

namespace RenderTesting {

// A world with its render system, and helpers to put meshes and cameras into it.
class RenderTest : public Testing::WorldTest {
protected:
    RenderTest() : render(Engine::RenderSystem::Of(world)) {}

    // The mesh goes on the filter and the material on the renderer, so a drawable object needs
    // both components.
    Engine::MeshRenderer& Drawn(const std::string& name, Engine::Mesh& mesh,
                                Engine::Material& material, const Engine::Vector3& position = {},
                                Engine::Transform* parent = nullptr) {
        auto& object = world.CreateObject(name, parent);
        object.transform().SetPosition(position);
        object.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        auto& renderer = object.AddComponent<Engine::MeshRenderer>();
        renderer.SetSharedMaterial(&material);
        return renderer;
    }

    // At the origin looking down +z.
    Engine::Camera& MakeCamera(const std::string& name = "Camera", bool main = true) {
        auto& object = world.CreateObject(name);
        // Camera::main() finds cameras by this tag; pass false for one it should pass over.
        if (main) {
            object.SetTag("MainCamera");
        }
        return object.AddComponent<Engine::Camera>();
    }

    Engine::Material& NewMaterial(const std::string& name = "Material") {
        auto& m = world.CreateAsset<Engine::Material>();
        m.SetName(name);
        return m;
    }

    Engine::RenderSystem& render;
};

}  // namespace RenderTesting
