#include <gtest/gtest.h>

#include <string>

#include "CarFixture.h"
#include "network/NicknameValue.h"
#include "players/PlayerManager.h"
#include "players/PlayerNameLabels.h"
#include "render/Camera.h"
#include "ui/Canvas.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

namespace {

using CarTesting::BrainKind;
using CarTesting::Car;
using CarTesting::CarOptions;
using CarTesting::MotorKind;
using Engine::Ref;
using Engine::Vector2;
using Engine::Vector3;
using GameKit::PlayerNameLabels;

constexpr const char* kLabelTemplate = "Label";
constexpr float kHeight = 2.f;

class PlayerNameLabelsTest : public CarTesting::CarTest {
protected:
    PlayerNameLabelsTest() {
        Engine::UI::SetScreenSize(1280, 720);
        // At the origin, looking down +z.
        Engine::SceneObject& view = world.CreateObject("Main Camera");
        view.SetTag("MainCamera");
        camera = &view.AddComponent<Engine::Camera>();
        camera->SetFieldOfView(60.f);

        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        world.templates().Register(kLabelTemplate, [](Engine::SceneObject& root) {
            root.AddComponent<Engine::UI::UIRect>().SetPivot({0.5f, 0.f});
            Engine::UI::CreateUIObject(root, "Name").AddComponent<Engine::UI::Text>();
        });
        Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "HUD");
        Engine::SceneObject& cover = Engine::UI::CreateUIObject(canvas, "Labels");
        cover.GetComponent<Engine::UI::UIRect>()->Stretch();
        labels = &cover.AddComponent<PlayerNameLabels>();
        labels->SetLabelTemplate(kLabelTemplate);
        labels->SetHeight(kHeight);
    }

    Car Spawn(const std::string& name, const Vector3& at) {
        CarOptions options;
        options.motor = MotorKind::None;
        options.brain = BrainKind::None;
        options.extra = [name](Engine::SceneObject& root) {
            auto& nickname = root.AddComponent<GameKit::NicknameValue>();
            nickname.SetMode(GameKit::NicknameValue::Mode::Fixed);
            nickname.SetFixedValue(name);
        };
        world.BeginBuild(world.activeSceneHandle());
        Car car = cars.Spawn(options, at);
        car.controller->SetNicknameValue(car.root->GetComponent<GameKit::NicknameValue>());
        world.EndBuild();
        // No motor: the visible root stays where the car was put.
        return car;
    }

    Engine::SceneObject* LabelOf(const Car& car) const { return labels->LabelOf(*car.controller); }
    std::string TextOf(const Car& car) const {
        Engine::SceneObject* label = LabelOf(car);
        auto* text =
            label != nullptr ? label->GetComponentInChildren<Engine::UI::Text>(true) : nullptr;
        return text != nullptr ? text->text() : std::string("(no label)");
    }

    Ref<Engine::Camera> camera;
    Ref<PlayerNameLabels> labels;
};

TEST_F(PlayerNameLabelsTest, PlacesFollowTheProjectionAndTheCanvas) {
    const Engine::Rect screen{0.f, 0.f, 1280.f, 720.f};
    const auto centre = PlayerNameLabels::Place(*camera, {0.f, 0.f, 10.f}, screen, 1.f);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->x, 640.f, 1e-2f);
    EXPECT_NEAR(centre->y, 360.f, 1e-2f);
    // In a parent 100 px in, at twice the scale.
    const auto scaled =
        PlayerNameLabels::Place(*camera, {0.f, 0.f, 10.f}, {100.f, 0.f, 1180.f, 720.f}, 2.f);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_NEAR(scaled->x, 270.f, 1e-2f);
    EXPECT_NEAR(scaled->y, 180.f, 1e-2f);
    // Above the centre goes up the screen.
    const auto above = PlayerNameLabels::Place(*camera, {0.f, 2.f, 10.f}, screen, 1.f);
    ASSERT_TRUE(above.has_value());
    EXPECT_GT(above->y, 360.f);
    EXPECT_FALSE(PlayerNameLabels::Place(*camera, {0.f, 0.f, -10.f}, screen, 1.f).has_value())
        << "behind the camera";
    EXPECT_FALSE(PlayerNameLabels::Place(*camera, {100.f, 0.f, 10.f}, screen, 1.f).has_value())
        << "off the screen";
}

TEST_F(PlayerNameLabelsTest, ALabelShowsTheNameOverTheCarWhileTheCameraSeesIt) {
    Car car = Spawn("Zippy", {0.f, 0.5f, 20.f});
    Frames(2);
    Engine::SceneObject* label = LabelOf(car);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->activeSelf());
    EXPECT_EQ(TextOf(car), "Zippy");
    const auto expected =
        PlayerNameLabels::Place(*camera, car.transformRoot->position() + Vector3{0.f, kHeight, 0.f},
                                Engine::UI::ScreenRect(), 1.f);
    ASSERT_TRUE(expected.has_value());
    const Vector2 at = label->GetComponent<Engine::UI::UIRect>()->anchoredPosition();
    EXPECT_NEAR(at.x, expected->x, 1e-2f);
    EXPECT_NEAR(at.y, expected->y, 1e-2f);

    // Behind the camera.
    camera->transform().SetRotation(Engine::Quaternion::Euler(0.f, 180.f, 0.f));
    Frames(1);
    EXPECT_FALSE(label->activeSelf());
    camera->transform().SetRotation(Engine::Quaternion::Euler(0.f, 0.f, 0.f));
    Frames(1);
    EXPECT_TRUE(label->activeSelf());

    // Out of the match.
    car.controller->Kill(true);
    Frames(1);
    EXPECT_FALSE(label->activeSelf());
}

TEST_F(PlayerNameLabelsTest, EveryRegisteredCarGetsOneAndADestroyedCarsGoes) {
    Car first = Spawn("Ann", {-2.f, 0.5f, 20.f});
    Car second = Spawn("Bob", {2.f, 0.5f, 20.f});
    Frames(2);
    EXPECT_EQ(labels->labelCount(), 2u);
    EXPECT_EQ(TextOf(first), "Ann");
    EXPECT_EQ(TextOf(second), "Bob");
    const Ref<Engine::SceneObject> gone(LabelOf(first));
    world.Destroy(*first.root);
    Frames(1);
    EXPECT_FALSE(gone.IsLive());
    EXPECT_EQ(labels->labelCount(), 1u);
}

TEST_F(PlayerNameLabelsTest, ACarWithoutANameYetIsRetriedSparingly) {
    Car car = Spawn("", {0.f, 0.5f, 20.f});
    Frames(2);
    Engine::SceneObject* label = LabelOf(car);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->activeSelf());
    const int nulls = log().Count(Engine::LogType::Error, "GameKit::NicknameValue: null");
    Frames(10);
    EXPECT_EQ(log().Count(Engine::LogType::Error, "GameKit::NicknameValue: null"), nulls);
    car.root->GetComponent<GameKit::NicknameValue>()->SetFixedValue("Late");
    Frames(60);
    EXPECT_TRUE(label->activeSelf());
    EXPECT_EQ(TextOf(car), "Late");
}

}  // namespace
