// The six car models drawn by the GL backend in an offscreen window: each one alone leaves a
// silhouette of its own, and all six stand side by side in the showroom. With
// VOLTEKA_SHOWROOM_PNG set the showroom is saved there as a PNG.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/CarModel.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "gl/GlBackend.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/RenderSystem.h"
#include "window/WindowedSession.h"

namespace {

// The wide frame gives the row of six room: the car centres run from x = -7.75 to 7.75, all in
// view of one fixed camera.
constexpr int kWidth = 1200;
constexpr int kHeight = 420;
// The clear colour is also the key that Silhouette() uses to tell car from empty space. A body
// part painted within a few steps of it would drop out of the mask, so it has to stay unlike the
// car colours.
constexpr Engine::Color kBackground{0.55f, 0.75f, 0.95f, 1.f};

class CarShowroomTest : public testing::Test {
protected:
    // gtest's ASSERT macros cannot be used in a constructor, so problems here are reported with
    // EXPECT, and a test must check session_ itself before using it.
    CarShowroomTest() {
        Engine::RenderSystem::Of(world);
        Content::RegisterCarModelTemplates(world);
        Engine::SceneObject& view = world.CreateObject("Main Camera");
        view.SetTag("MainCamera");
        auto& camera = view.AddComponent<Engine::Camera>();
        camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
        camera.SetBackgroundColor(kBackground);
        camera.SetFieldOfView(38.f);
        view.transform().SetPosition({0.f, 4.5f, -14.5f});
        view.transform().LookAt({0.f, 0.5f, 0.f});
        Engine::SceneObject& sun = world.CreateObject("Sun");
        auto& light = sun.AddComponent<Engine::Light>();
        light.SetType(Engine::LightType::Directional);
        light.SetIntensity(1.1f);
        sun.transform().SetRotation(Engine::Quaternion::Euler(50.f, -30.f, 0.f));
        const auto names = Content::CarModelNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Centres the row on x = 0 for six models: index 0 lands at (0 - 2.5) * 3.1 = -7.75
            // and index 5 at 7.75. Another number of models needs another midpoint than 2.5.
            const float x = (static_cast<float>(i) - 2.5f) * 3.1f;
            Engine::SceneObject* car = world.templates().Instantiate(
                std::string(names[i]), {x, 0.f, 0.f}, Engine::Quaternion::Euler(0.f, 215.f, 0.f));
            EXPECT_NE(car, nullptr) << names[i];
            // Stored in the order of CarModelNames(), because the test uses the same index for the
            // car, its mask and its name in messages.
            cars.emplace_back(car);
        }
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.vSync = 0;
        session.audio = false;
        session.drawUi = false;
        session_ = Window::WindowedSession::Open(world, session);
    }
    ~CarShowroomTest() override {
        // The session was opened on this world, so it goes before the world is told to quit.
        session_.reset();
        world.Quit();
    }

    // Pixels that are not the background, after two frames (the parts set up, then drawn).
    std::vector<bool> Silhouette() {
        session_->Frame(1.f / 60.f);
        session_->Frame(1.f / 60.f);
        std::vector<std::uint8_t> rgba;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(session_->backend().ReadScreen(rgba, width, height));
        const Engine::Color32 back = Engine::Color32::FromColor(kBackground);
        // One entry for each pixel, as the screen comes back with four bytes per pixel. A failed
        // read that leaves rgba empty gives an empty mask.
        std::vector<bool> mask(rgba.size() / 4);
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const auto near = [](std::uint8_t a, std::uint8_t b) {
                // Bytes widen to int here, and the larger minus the smaller avoids a negative
                // result. A channel may be off by up to 5, which absorbs rounding between the
                // float colour and the stored bytes.
                return (a > b ? a - b : b - a) < 6;
            };
            // A pixel counts as background only if red, green and blue are all near it; one
            // differing channel is enough to make it part of the car. Alpha is not looked at.
            mask[i] = !(near(rgba[i * 4], back.r) && near(rgba[i * 4 + 1], back.g) &&
                        near(rgba[i * 4 + 2], back.b));
        }
        return mask;
    }

    Engine::World world;
    std::vector<Engine::Ref<Engine::SceneObject>> cars;
    std::unique_ptr<Window::WindowedSession> session_;
};

TEST_F(CarShowroomTest, EveryModelHasASilhouetteOfItsOwn) {
    ASSERT_NE(session_, nullptr);
    // This has to come before the loop below, which hides cars and moves them out of the row.
    // Silhouette() is called just for the frames it runs; its mask is dropped.
    if (const char* path = std::getenv("VOLTEKA_SHOWROOM_PNG")) {
        Silhouette();
        EXPECT_TRUE(session_->SaveScreenshot(path));
    }
    // Each model alone, at the middle.
    std::vector<std::vector<bool>> alone;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        for (std::size_t j = 0; j < cars.size(); ++j) {
            cars[j]->SetActive(i == j);
        }
        // All cars are compared from the same spot, so a difference between masks comes from the
        // shape and not from the place in the row.
        cars[i]->transform().SetPosition({0.f, 0.f, 0.f});
        alone.push_back(Silhouette());
    }
    const auto count = [](const std::vector<bool>& mask) {
        std::size_t n = 0;
        for (bool b : mask) {
            n += b ? 1 : 0;
        }
        return n;
    };
    for (std::size_t i = 0; i < alone.size(); ++i) {
        const std::size_t own = count(alone[i]);
        EXPECT_GT(own, 1000u) << Content::CarModelNames()[i];
        // With j < i each pair is compared once, which makes 15 comparisons for six cars, and no
        // car is compared with itself.
        for (std::size_t j = 0; j < i; ++j) {
            std::size_t differ = 0;
            for (std::size_t p = 0; p < alone[i].size(); ++p) {
                // Counts pixels set in exactly one of the two masks, whichever car they belong to.
                differ += alone[i][p] != alone[j][p] ? 1 : 0;
            }
            // At least a sixth of the smaller car's pixels lie outside the other's outline.
            const std::size_t smaller = std::min(own, count(alone[j]));
            // Multiplying avoids the rounding of an integer division. With a smaller outline of
            // 6000 pixels, 1000 differing pixels fail (6000 is not greater than 6000) and 1001
            // pass.
            EXPECT_GT(differ * 6, smaller)
                << Content::CarModelNames()[i] << " vs " << Content::CarModelNames()[j];
        }
    }
}

}  // namespace
