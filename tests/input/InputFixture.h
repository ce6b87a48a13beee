#pragma once

#include "engine/World.h"
#include "render/Camera.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"

namespace InputTesting {

// A headless world with a 1280 x 720 display and a main camera at the origin looking down +z.
class InputWorldTest : public Testing::WorldTest {
protected:
    InputWorldTest() {
        Engine::RenderSystem::Of(world).display().SetWindowSize(1280, 720);
        Engine::SceneObject& object = world.CreateObject("Camera");
        object.SetTag("MainCamera");
        camera = &object.AddComponent<Engine::Camera>();
    }

    // The screen point of a world point.
    Engine::Vector2 Screen(const Engine::Vector3& world) const {
        const Engine::Vector3 p = camera->WorldToScreenPoint(world);
        return {p.x, p.y};
    }

    Engine::Camera* camera = nullptr;
};

}  // namespace InputTesting
