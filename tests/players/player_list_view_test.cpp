/*
 * Checks the on-screen list of name tags that follows the player registry. A new car's tag slides
 * in, a dead or removed car's tag slides out, and the remaining tags close the gap after a delay.
 * The fixture configures the list while it is inactive; a test spawns cars, activates the list and
 * steps frames through the one-second animations. Tags leave the list at once but live on until
 * their slide ends, so the tests hold Refs to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CarFixture.h"
#include "network/NicknameValue.h"
#include "players/PlayerListView.h"
#include "players/PlayerManager.h"
#include "players/PlayerView.h"
#include "ui/Canvas.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

namespace {

using CarTesting::BrainKind;
using CarTesting::Car;
using CarTesting::CarOptions;
using CarTesting::MotorKind;
using Engine::Ref;
using Engine::Vector2;
using Engine::UI::Ease;
using GameKit::PlayerView;

constexpr const char* kTagTemplate = "NameTag";
// Place i lies at padding plus i times spacing: place 0 is (10, -10), place 1 is (10, -50) and
// place 4 is (10, -170).
constexpr Vector2 kPadding{10.f, -10.f};
constexpr Vector2 kSpacing{0.f, -40.f};
// Added to a tag's place when its car dies, so x runs from 10 to -290 and y does not change.
constexpr Vector2 kDeadOffset{-300.f, 0.f};
// Frames of 0.02 s.
constexpr int kSecond = 50;

class PlayerListViewTest : public CarTesting::CarTest {
protected:
    PlayerListViewTest() {
        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        world.templates().Register(kTagTemplate, [](Engine::SceneObject& root) {
            auto& rect = root.AddComponent<Engine::UI::UIRect>();
            // Anchors and pivot use the same corner, so anchoredPosition is a plain offset from
            // that corner of the list.
            rect.SetAnchors({0.f, 1.f}, {0.f, 1.f});
            rect.SetPivot({0.f, 1.f});
            auto& view = root.AddComponent<PlayerView>();
            Engine::SceneObject& label = Engine::UI::CreateUIObject(root, "Nickname");
            view.SetNicknameText(&label.AddComponent<Engine::UI::Text>());
        });
        Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "HUD");
        listObject = &Engine::UI::CreateUIObject(canvas, "List");
        // Inactive before the component is added, so the list is not enabled until its template,
        // layout and timings are set.
        listObject->SetActive(false);
        list = &listObject->AddComponent<GameKit::PlayerListView>();
        list->SetRoot(listObject->GetComponent<Engine::UI::UIRect>());
        list->SetPlayerViewTemplate(kTagTemplate);
        list->SetPadding(kPadding);
        list->SetSpacing(kSpacing);
        list->SetDeadOffset(kDeadOffset);
        // The slide-in, the delay, the closing move and the slide-out each last one second, or
        // kSecond frames.
        list->SetInitialMove(1.f, Ease::OutQuad);
        list->SetMoveDelay(1.f);
        list->SetMove(1.f, Ease::InOutSine);
        list->SetDead(1.f, Ease::InQuad);
    }

    // A car named `name`, registered with the manager as it is enabled.
    Car Spawn(const std::string& name) {
        CarOptions options;
        // These tests never drive the cars, so motor and brain are left out.
        options.motor = MotorKind::None;
        options.brain = BrainKind::None;
        options.extra = [name](Engine::SceneObject& root) {
            auto& nickname = root.AddComponent<GameKit::NicknameValue>();
            nickname.SetMode(GameKit::NicknameValue::Mode::Fixed);
            nickname.SetFixedValue(name);
        };
        // One build around the template's: the controller learns its name before it registers.
        world.BeginBuild(world.activeSceneHandle());
        Car car = cars.Spawn(options);
        car.controller->SetNicknameValue(car.root->GetComponent<GameKit::NicknameValue>());
        world.EndBuild();
        return car;
    }

    std::vector<Car> SpawnCars(int count) {
        std::vector<Car> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(Spawn("Car" + std::to_string(i)));
        }
        return out;
    }

    // Texts in list order, which check both who is listed and where.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (PlayerView* view : list->playerViews()) {
            out.push_back(view->nicknameText()->text());
        }
        return out;
    }

    Ref<Engine::SceneObject> listObject;
    Ref<GameKit::PlayerListView> list;
};

TEST_F(PlayerListViewTest, TagsSlideInToTheirPlacesFromMirroredOnes) {
    std::vector<Car> field = SpawnCars(2);
    // The first two tags come from cars already registered, the third from one added while the
    // list is active.
    listObject->SetActive(true);
    ASSERT_EQ(list->playerViews().size(), 2u);
    Car third = Spawn("Car2");
    const std::vector<PlayerView*> views = list->playerViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Car0", "Car1", "Car2"}));
    // Place 2 is -10 + 2 * -40 = -90, and the tag starts at the same height with its sign
    // reversed, 90.
    EXPECT_EQ(list->GetAnchoredPosition(2), (Vector2{10.f, -90.f}));
    EXPECT_EQ(views[2]->anchoredPosition(), (Vector2{10.f, 90.f}));
    EXPECT_EQ(views[2]->player(), third.controller.get());
    EXPECT_EQ(views[2]->playerInstanceId(), third.controller->GetInstanceId());
    Frames(kSecond / 2);
    EXPECT_LT(views[2]->anchoredPosition().y, 90.f);
    EXPECT_GT(views[2]->anchoredPosition().y, -90.f);
    Frames(kSecond / 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(views[static_cast<std::size_t>(i)]->anchoredPosition(),
                  list->GetAnchoredPosition(i));
    }
}

TEST_F(PlayerListViewTest, ThreeDeathsInOneFrameSlideThreeTagsOutAndCloseTheGapOnceAfterTheDelay) {
    std::vector<Car> field = SpawnCars(5);
    listObject->SetActive(true);
    // One frame beyond the slide-in, so every tag rests in its place before the deaths.
    Frames(kSecond + 1);
    const std::vector<PlayerView*> before = list->playerViews();
    ASSERT_EQ(before.size(), 5u);
    const Ref<PlayerView> last(before[4]);
    std::vector<Ref<PlayerView>> dead{Ref(before[1]), Ref(before[2]), Ref(before[3])};

    for (int i : {1, 2, 3}) {
        field[static_cast<std::size_t>(i)].controller->Kill(true);
    }
    // No frame has run, yet the three are already off the list while their tags still exist.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Car0", "Car4"}));

    std::vector<float> lastY;
    for (int frame = 0; frame < kSecond / 2; ++frame) {
        Frames(1);
        lastY.push_back(last->anchoredPosition().y);
    }
    // Halfway out, the dead tags have moved sideways only.
    for (std::size_t i = 0; i < dead.size(); ++i) {
        ASSERT_TRUE(dead[i].IsLive());
        EXPECT_LT(dead[i]->anchoredPosition().x, kPadding.x);
        EXPECT_GT(dead[i]->anchoredPosition().x, kPadding.x + kDeadOffset.x);
        // The dead tags sit at places 1 to 3, one more than their index in dead.
        EXPECT_FLOAT_EQ(dead[i]->anchoredPosition().y, list->GetAnchoredPosition(int(i) + 1).y);
    }
    // With the 25 frames above this makes 2.5 s: one second of delay, one of movement and half a
    // second to spare.
    for (int frame = 0; frame < 2 * kSecond; ++frame) {
        Frames(1);
        lastY.push_back(last->anchoredPosition().y);
    }
    for (const Ref<PlayerView>& tag : dead) {
        EXPECT_FALSE(tag.IsLive()) << "destroyed once out";
    }
    // The survivor waits out the delay, then moves up to the second place in one go.
    const float fifth = list->GetAnchoredPosition(4).y;
    const float second = list->GetAnchoredPosition(1).y;
    // For the first 49 frames the survivor stays at -170. The frame on which the delay ends is
    // left out.
    for (int frame = 0; frame < kSecond - 1; ++frame) {
        EXPECT_FLOAT_EQ(lastY[static_cast<std::size_t>(frame)], fifth) << "frame " << frame;
    }
    // A height that never drops rules out a move that starts over or jumps back for each further
    // death.
    for (std::size_t i = 1; i < lastY.size(); ++i) {
        EXPECT_GE(lastY[i], lastY[i - 1]) << "frame " << i;
    }
    // Three deaths give one move from -170 straight to -50, with no stop at the places between.
    EXPECT_FLOAT_EQ(lastY.back(), second);
    EXPECT_EQ(list->playerViews()[0]->anchoredPosition(), list->GetAnchoredPosition(0));
}

TEST_F(PlayerListViewTest, ARemovedCarsTagGoesAndTheOthersMoveUp) {
    std::vector<Car> field = SpawnCars(3);
    listObject->SetActive(true);
    Frames(kSecond + 1);
    const Ref<PlayerView> gone(list->playerViews()[0]);
    const Ref<PlayerView> third(list->playerViews()[2]);
    // The car is destroyed, not killed, so this covers removal from the registry without a death.
    world.Destroy(*field[0].root);
    Frames(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Car1", "Car2"}));
    // Long enough for the slide-out, the delay and the move even if they ran one after another.
    Frames(3 * kSecond);
    EXPECT_FALSE(gone.IsLive());
    EXPECT_EQ(third->anchoredPosition(), list->GetAnchoredPosition(1));
}

TEST_F(PlayerListViewTest, InitializingATagTwiceIsRefusedAndKeepsTheFirstCar) {
    std::vector<Car> field = SpawnCars(2);
    listObject->SetActive(true);
    PlayerView* view = list->playerViews()[0];
    // The list has already bound this tag to Car0, so the second call must change neither the
    // player nor the text.
    view->Initialize(*field[1].controller);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "GameKit::PlayerView: Initialize already called"));
    EXPECT_EQ(view->player(), field[0].controller.get());
    EXPECT_EQ(view->nicknameText()->text(), "Car0");
}

TEST_F(PlayerListViewTest, DisablingDestroysTheTagsAndStopsListening) {
    std::vector<Car> field = SpawnCars(2);
    listObject->SetActive(true);
    const std::vector<PlayerView*> views = list->playerViews();
    const Ref<PlayerView> first(views[0]);
    listObject->SetActive(false);
    Frames(1);
    EXPECT_FALSE(first.IsLive());
    EXPECT_TRUE(list->playerViews().empty());
    // A spawn and a death while the list is disabled must leave it empty, which shows that it no
    // longer listens.
    Spawn("Late");
    field[1].controller->Kill(true);
    Frames(1);
    EXPECT_TRUE(list->playerViews().empty());
    // Enabled again, it shows who is registered now.
    listObject->SetActive(true);
    // Car1 is dead but still registered, so it gets a tag again; the list rebuilds from the
    // registry and does not filter for the living.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Car0", "Car1", "Late"}));
}

}  // namespace
