/*
 * Checks that name labels end up on the screen over the cars they belong to, and that they hide or
 * move when they should. The fixture builds a camera, a player manager, a label template and a
 * canvas child carrying the label component; Spawn then adds named cars, and Frames lets the
 * component create, place, show or hide their labels. Expected positions come from the static
 * Place, which has its own test with hand-worked numbers. KeepClear, which shifts a label out of a
 * reserved area, is tested from a table without a world.
 */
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
// World units above the car's visible root; the tests add the same offset when they work out where
// a label belongs.
constexpr float kHeight = 2.f;

// The constructor prepares everything except the cars, so that a test decides when and where those
// appear.
class PlayerNameLabelsTest : public CarTesting::CarTest {
protected:
    PlayerNameLabelsTest() {
        // The expected numbers depend on this size: a point straight ahead of the camera lands at
        // (640, 360).
        Engine::UI::SetScreenSize(1280, 720);
        // At the origin, looking down +z.
        Engine::SceneObject& view = world.CreateObject("Main Camera");
        view.SetTag("MainCamera");
        camera = &view.AddComponent<Engine::Camera>();
        camera->SetFieldOfView(60.f);

        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        // The pivot at the bottom centre makes the anchored position the point the label stands
        // on. The Name child holds the Text that TextOf looks for.
        world.templates().Register(kLabelTemplate, [](Engine::SceneObject& root) {
            root.AddComponent<Engine::UI::UIRect>().SetPivot({0.5f, 0.f});
            Engine::UI::CreateUIObject(root, "Name").AddComponent<Engine::UI::Text>();
        });
        Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "HUD");
        Engine::SceneObject& cover = Engine::UI::CreateUIObject(canvas, "Labels");
        // Stretched over the canvas, the labels' parent has the rectangle of the screen, so tests
        // can pass ScreenRect() and a scale of 1 to Place and compare the result with
        // anchoredPosition directly.
        cover.GetComponent<Engine::UI::UIRect>()->Stretch();
        labels = &cover.AddComponent<PlayerNameLabels>();
        labels->SetLabelTemplate(kLabelTemplate);
        labels->SetHeight(kHeight);
    }

    // Places a car whose name comes from a fixed NicknameValue on its root. The controller is
    // given that component between BeginBuild and EndBuild, so the name source is already
    // connected when the build closes.
    Car Spawn(const std::string& name, const Vector3& at) {
        CarOptions options;
        options.motor = MotorKind::None;
        options.brain = BrainKind::None;
        // The name is captured by value, so the callback does not depend on how long the argument
        // lives.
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
    // A missing label or text gives a readable marker instead of a null access, so a failed
    // comparison shows what was wrong.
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
    // The result is in canvas units: pixels from the parent's corner divided by the scale, so (640
    // - 100) / 2 = 270 and 360 / 2 = 180.
    ASSERT_TRUE(scaled.has_value());
    EXPECT_NEAR(scaled->x, 270.f, 1e-2f);
    EXPECT_NEAR(scaled->y, 180.f, 1e-2f);
    // Above the centre goes up the screen.
    const auto above = PlayerNameLabels::Place(*camera, {0.f, 2.f, 10.f}, screen, 1.f);
    ASSERT_TRUE(above.has_value());
    EXPECT_GT(above->y, 360.f);
    EXPECT_FALSE(PlayerNameLabels::Place(*camera, {0.f, 0.f, -10.f}, screen, 1.f).has_value())
        << "behind the camera";
    // 100 across at 10 ahead is about 84 degrees off the view axis, far outside a 60 degree field
    // of view.
    EXPECT_FALSE(PlayerNameLabels::Place(*camera, {100.f, 0.f, 10.f}, screen, 1.f).has_value())
        << "off the screen";
}

TEST_F(PlayerNameLabelsTest, ALabelShowsTheNameOverTheCarWhileTheCameraSeesIt) {
    Car car = Spawn("Zippy", {0.f, 0.5f, 20.f});
    // Labels are made while frames run, so LabelOf is asked after them and not right after Spawn.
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
    // The label is switched off, not destroyed, which keeps the pointer taken above usable when
    // the camera turns back.
    EXPECT_FALSE(label->activeSelf());
    camera->transform().SetRotation(Engine::Quaternion::Euler(0.f, 0.f, 0.f));
    Frames(1);
    EXPECT_TRUE(label->activeSelf());

    // Out of the match.
    car.controller->Kill(true);
    Frames(1);
    EXPECT_FALSE(label->activeSelf());
}

TEST_F(PlayerNameLabelsTest, ALabelUnderTheListMovesLeftOfItAtTheSameHeight) {
    Car car = Spawn("Zippy", {14.f, 7.f, 20.f});
    Frames(2);
    Engine::SceneObject* label = LabelOf(car);
    ASSERT_NE(label, nullptr);
    const auto expected =
        PlayerNameLabels::Place(*camera, car.transformRoot->position() + Vector3{0.f, kHeight, 0.f},
                                Engine::UI::ScreenRect(), 1.f);
    ASSERT_TRUE(expected.has_value());

    // A tag of the list right where the label would go.
    Engine::SceneObject& list = Engine::UI::CreateUIObject(*world.Find("HUD"), "List");
    list.GetComponent<Engine::UI::UIRect>()->Stretch();
    auto& tag = *Engine::UI::CreateUIObject(list, "Tag").GetComponent<Engine::UI::UIRect>();
    tag.SetAnchors({0.f, 0.f}, {0.f, 0.f});
    tag.SetPivot({0.f, 0.f});
    // The tag's lower left corner lies 30 left of and 20 below the label's point. With its 200 x
    // 60 size it reaches 170 to the right and 40 above that point, so the label cannot stay
    // without overlapping.
    tag.SetAnchoredPosition(*expected - Vector2{30.f, 20.f});
    tag.SetSizeDelta({200.f, 60.f});
    labels->SetKeepClearOf(&list);
    Frames(1);
    const Engine::Rect r = label->GetComponent<Engine::UI::UIRect>()->rect();
    const Engine::Rect t = tag.rect();
    // The label's right edge must not pass the tag's left edge, while its bottom edge keeps the
    // height Place gave it: the move is purely horizontal.
    EXPECT_LE(r.xMax(), t.xMin());
    EXPECT_NEAR(r.yMin(), expected->y, 1e-2f);

    // With the list hidden the label is back over its car.
    list.SetActive(false);
    Frames(1);
    EXPECT_NEAR(label->GetComponent<Engine::UI::UIRect>()->anchoredPosition().x, expected->x,
                1e-2f);
}

TEST(PlayerNameLabelsKeepClear, OnlyALabelThatWouldCoverTheAreaMoves) {
    // The area: 200 x 100 pixels from (1000, 500); the parent at (0, 0); a 100 x 20 label.
    const Engine::Rect area{1000.f, 500.f, 200.f, 100.f};
    const Engine::Rect parent{0.f, 0.f, 1280.f, 720.f};
    const Vector2 size{100.f, 20.f};
    struct Case {
        Vector2 place;
        float scale;
        Vector2 expected;
    };
    // A place is the label's bottom centre. At scale 1 the new x is 1000 - 6 - 100 / 2 = 944. At
    // scale 2 the area's left edge is 1000 / 2 = 500 canvas units, giving 500 - 6 - 50 = 444, so
    // the gap is counted in canvas units and not in pixels. A label whose bottom is at 600 only
    // touches the area's top edge and stays.
    const Case cases[] = {
        {{1100.f, 550.f}, 1.f, {944.f, 550.f}},   // inside: to the left, 6 px apart
        {{960.f, 490.f}, 1.f, {944.f, 490.f}},    // its top right corner overlaps
        {{900.f, 550.f}, 1.f, {900.f, 550.f}},    // left of it already
        {{1100.f, 470.f}, 1.f, {1100.f, 470.f}},  // below it
        {{1100.f, 600.f}, 1.f, {1100.f, 600.f}},  // above it
        {{550.f, 275.f}, 2.f, {444.f, 275.f}},    // canvas at twice the pixels
    };
    for (const Case& c : cases) {
        const Vector2 at = PlayerNameLabels::KeepClear(c.place, size, area, parent, c.scale);
        EXPECT_NEAR(at.x, c.expected.x, 1e-3f) << c.place.x << "," << c.place.y;
        EXPECT_NEAR(at.y, c.expected.y, 1e-3f) << c.place.x << "," << c.place.y;
    }
}

TEST_F(PlayerNameLabelsTest, EveryRegisteredCarGetsOneAndADestroyedCarsGoes) {
    Car first = Spawn("Ann", {-2.f, 0.5f, 20.f});
    Car second = Spawn("Bob", {2.f, 0.5f, 20.f});
    Frames(2);
    EXPECT_EQ(labels->labelCount(), 2u);
    EXPECT_EQ(TextOf(first), "Ann");
    EXPECT_EQ(TextOf(second), "Bob");
    // The reference is taken while the car still exists, because LabelOf needs its controller;
    // afterwards it tells whether the label object itself went.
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
    // The count after the first frames is the baseline. Ten more frames must add no error, so the
    // name is not asked for on each frame.
    const int nulls = log().Count(Engine::LogType::Error, "GameKit::NicknameValue: null");
    Frames(10);
    EXPECT_EQ(log().Count(Engine::LogType::Error, "GameKit::NicknameValue: null"), nulls);
    car.root->GetComponent<GameKit::NicknameValue>()->SetFixedValue("Late");
    // Long enough for the next retry to come round; a single frame might fall between two
    // attempts.
    Frames(60);
    EXPECT_TRUE(label->activeSelf());
    EXPECT_EQ(TextOf(car), "Late");
}

}  // namespace
