// The shop's screens and buttons: opening only outside play, the entry buttons, the worn mark,
// the list scrolled to the worn skin, the shop button's idle jiggle and the options panel.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "framework/Game.h"
#include "presentation/activation/Activator.h"
#include "progression/shop/ShopManager.h"
#include "progression/shop/SkinShopButtons.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Image.h"
#include "ui/Screen.h"
#include "ui/ScrollRect.h"
#include "ui/UIRect.h"

namespace {

using namespace GameFramework::SimpleGame;
using namespace GameFramework::SimpleGame::Skin;
using UniActivation::Activator;
using UniSkin::SkinManager;
using UniSkin::SkinSelector;

// Provides a ShopManager for controllers to register with and a skin manager whose single slot,
// empty at first, holds the skin worn. The screen size is fixed so that layout does not depend on
// the machine running the tests.
class ShopScreensTest : public Testing::WorldTest {
protected:
    ShopScreensTest() {
        Engine::Settings::Close();
        Engine::UI::SetScreenSize(1280, 720);
        world.CreateObject("Shops").AddComponent<ShopManager>();
        auto& managerObject = world.CreateObject("SkinManager");
        managerObject.SetActive(false);
        skins = &managerObject.AddComponent<SkinManager>();
        skins->SetSkins({Engine::Ref<UniSkin::Skin>()});
        managerObject.SetActive(true);
    }
    ~ShopScreensTest() override { Engine::Settings::Close(); }

    // Two empty groups are enough, since the tests read just the selected index: 0 is closed or
    // unmarked, 1 is open or worn.
    Activator& TwoStates(const std::string& name) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        auto& activator = object.AddComponent<Activator>();
        activator.activationGroups.resize(2);
        object.SetActive(true);
        return activator;
    }

    // Name and screen are set before activation. The frame afterwards is needed too: without it
    // the controller would not yet be registered when a test calls OpenShop.
    ShopOpenController& Controller(const std::string& shop, Activator& screen) {
        auto& object = world.CreateObject("Controller " + shop);
        object.SetActive(false);
        auto& controller = object.AddComponent<ShopOpenController>();
        controller.shopName = shop;
        controller.shopScreenActivator = &screen;
        object.SetActive(true);
        Frames(1);  // it registers as it starts
        return controller;
    }

    UniSkin::Skin& NewSkin(const std::string& name) {
        return world.CreateObject("Skin " + name).AddComponent<UniSkin::Skin>();
    }

    // A shop entry: a button with its selector and SelectShopSkinButton.
    SkinSelector& Entry(Engine::SceneObject& parent, UniSkin::Skin& skin, const std::string& shop) {
        auto& object =
            world.CreateObject("Entry " + skin.sceneObject().name(), &parent.transform());
        // The entry is wired up while inactive, so the shop button is enabled with its Button,
        // shop name and selector all in place.
        object.SetActive(false);
        object.AddComponent<Engine::UI::UIRect>();
        object.AddComponent<Engine::UI::Image>();
        object.AddComponent<Engine::UI::Button>();
        auto& selector = object.AddComponent<SkinSelector>();
        selector.SetSkins({Engine::Ref<UniSkin::Skin>(&skin)});
        object.AddComponent<SelectShopSkinButton>().shopName = shop;
        object.GetComponent<SelectShopSkinButton>()->skinSelector = &selector;
        object.SetActive(true);
        return selector;
    }

    bool Logged(const std::string& line) { return log().Contains(Engine::LogType::Info, line); }

    // Raises the click directly, with no pointer or hit test, so the entry's place on screen does
    // not matter.
    static void Press(SkinSelector& entry) {
        entry.sceneObject().GetComponent<Engine::UI::Button>()->onClick().Invoke();
    }

    SkinManager* skins = nullptr;
};

TEST_F(ShopScreensTest, AShopOpensOnlyOutsidePlayAndClosesAtAnyTime) {
    auto& gameObject = world.CreateObject("Game");
    auto& game = gameObject.AddComponent<GameFramework::Game>();
    Activator& screen = TwoStates("Screen");
    // Starts the screen open, so that the 0 read afterwards shows that the controller closed it
    // and not just that nothing happened.
    screen.SetSelectedIndex(1);
    ShopOpenController& controller = Controller("Cars", screen);
    // Closed as it was created.
    EXPECT_EQ(screen.SelectedIndex(), 0);
    ShopManager& shops = *ShopManager::Instance();

    shops.OpenShop("Cars");
    EXPECT_EQ(screen.SelectedIndex(), 1);
    EXPECT_TRUE(shops.IsShopOpen("Cars"));
    EXPECT_TRUE(Logged("OpenShop : Cars : True"));
    // From here a level is in play: closing still works, but the next open request is refused and
    // the index stays 0. The shop is open when play starts, so that the close has something to do.
    game.GameStart();
    ASSERT_TRUE(game.IsGameStarted());
    shops.CloseShop("Cars");
    EXPECT_EQ(screen.SelectedIndex(), 0);
    EXPECT_TRUE(Logged("OpenShop : Cars : False"));
    shops.OpenShop("Cars");
    EXPECT_EQ(screen.SelectedIndex(), 0);

    // A name nobody registered is only logged; a later controller under a name replaces one.
    shops.OpenShop("Hats", true);
    EXPECT_TRUE(Logged("OpenShop : Hats : True"));
    Activator& other = TwoStates("Other");
    ShopOpenController& replacing = Controller("Cars", other);
    EXPECT_EQ(shops.shopOpenControllers.at("Cars").get(), &replacing);
    // With the game gone nothing is in play, so Cars can open again. The second screen moves and
    // the first stays at 0, which shows that requests no longer reach the replaced controller.
    gameObject.SetActive(false);
    world.Destroy(gameObject);
    Frames(1);
    shops.OpenShop("Cars");
    EXPECT_EQ(other.SelectedIndex(), 1);
    EXPECT_EQ(screen.SelectedIndex(), 0);
    // Enabled again, a controller closes its shop.
    controller.sceneObject().SetActive(false);
    controller.sceneObject().SetActive(true);
    EXPECT_EQ(screen.SelectedIndex(), 0);
}

TEST_F(ShopScreensTest, TheWornEntryClosesTheShopAndAnotherIsWornWithTheShopLeftOpen) {
    Activator& screen = TwoStates("Screen");
    Controller("Cars", screen);
    ShopManager::Instance()->OpenShop("Cars");
    auto& list = world.CreateObject("List");
    UniSkin::Skin& white = NewSkin("white");
    UniSkin::Skin& red = NewSkin("red");
    // White is worn before the marks are built, so they must read the present skin when enabled
    // and not wait for a change.
    skins->SetSkin(0, &white);
    SkinSelector& whiteEntry = Entry(list, white, "Cars");
    SkinSelector& redEntry = Entry(list, red, "Cars");

    // Each entry's mark follows the skin worn.
    Activator& whiteMark = TwoStates("White mark");
    Activator& redMark = TwoStates("Red mark");
    for (auto [entry, mark] :
         {std::pair{&whiteEntry, &whiteMark}, std::pair{&redEntry, &redMark}}) {
        auto& object = world.CreateObject("Mark", &entry->sceneObject().transform());
        object.SetActive(false);
        auto& marker = object.AddComponent<ActiveOnSelectedSkin>();
        marker.skinSelector = entry;
        marker.activator = mark;
        object.SetActive(true);
    }
    EXPECT_EQ(whiteMark.SelectedIndex(), 1);
    EXPECT_EQ(redMark.SelectedIndex(), 0);

    // The first press finds white worn, so it puts on red and leaves the shop open. The second
    // finds red already worn, keeps it and closes the shop.
    Press(redEntry);
    EXPECT_EQ(skins->GetSkin(0), &red);
    EXPECT_EQ(screen.SelectedIndex(), 1);
    EXPECT_EQ(whiteMark.SelectedIndex(), 0);
    EXPECT_EQ(redMark.SelectedIndex(), 1);
    Press(redEntry);
    EXPECT_EQ(skins->GetSkin(0), &red);
    EXPECT_EQ(screen.SelectedIndex(), 0);

    // The plain select button only selects.
    auto& plain = world.CreateObject("Plain");
    plain.SetActive(false);
    plain.AddComponent<Engine::UI::Button>();
    plain.AddComponent<SelectSkinButton>().skinSelector = &whiteEntry;
    plain.SetActive(true);
    ShopManager::Instance()->OpenShop("Cars");
    // Pressed twice because the second press meets a skin already worn, the case in which the
    // shop's own button would close the screen.
    for (int i = 0; i < 2; ++i) {
        plain.GetComponent<Engine::UI::Button>()->onClick().Invoke();
        EXPECT_EQ(skins->GetSkin(0), &white);
        EXPECT_EQ(screen.SelectedIndex(), 1);
    }
}

TEST_F(ShopScreensTest, TheListOpensScrolledToTheWornEntryWithinItsRange) {
    auto& canvas = Engine::UI::CreateCanvasObject(world);
    // A view 300 tall over ten entries of 100.
    auto& view = Engine::UI::CreateUIObject(canvas, "View");
    auto* viewRect = view.GetComponent<Engine::UI::UIRect>();
    // Anchored and pivoted at the lower left, the view runs from 100 up to 400, so 400 is its top.
    // The content is 1000 tall, which leaves 700 to scroll.
    viewRect->SetAnchors({0.f, 0.f}, {0.f, 0.f});
    viewRect->SetPivot({0.f, 0.f});
    viewRect->SetAnchoredPosition({100.f, 100.f});
    viewRect->SetSizeDelta({400.f, 300.f});
    auto& scroll = view.AddComponent<Engine::UI::ScrollRect>();
    scroll.SetHorizontal(false);
    scroll.SetFollowSelection(false);
    auto& content = Engine::UI::CreateUIObject(view, "Content");
    auto* contentRect = content.GetComponent<Engine::UI::UIRect>();
    // Content and entries hang from their parent's top edge and stretch to its width, so entry i
    // begins 100 * i below the content's top.
    contentRect->SetAnchors({0.f, 1.f}, {1.f, 1.f});
    contentRect->SetPivot({0.5f, 1.f});
    contentRect->SetSizeDelta({0.f, 1000.f});
    scroll.SetContent(contentRect);
    auto& spawner = world.CreateObject("Spawner").AddComponent<SkinSelectorsSpawner>();
    std::vector<UniSkin::Skin*> listed;
    for (int i = 0; i < 10; ++i) {
        UniSkin::Skin& skin = NewSkin(std::to_string(i));
        listed.push_back(&skin);
        SkinSelector& entry = Entry(content, skin, "Cars");
        auto* rect = entry.sceneObject().GetComponent<Engine::UI::UIRect>();
        rect->SetAnchors({0.f, 1.f}, {1.f, 1.f});
        rect->SetPivot({0.5f, 1.f});
        rect->SetAnchoredPosition({0.f, -100.f * static_cast<float>(i)});
        rect->SetSizeDelta({0.f, 100.f});
        // Filled by hand in place of Spawn and in the same order as listed, so an index means the
        // same skin in both.
        spawner.skinSelectors.emplace_back(&entry);
    }
    auto& initialiser = view.AddComponent<InitializeScrollViewToSeeSelectedSkinButton>();
    initialiser.scrollRect = &scroll;
    initialiser.skinSelectorsSpanwer = &spawner;
    const auto top = [&](int i) {
        return spawner.skinSelectors[static_cast<std::size_t>(i)]
            ->sceneObject()
            .GetComponent<Engine::UI::UIRect>()
            ->rect()
            .yMax();
    };

    // Scrolling by 400 of the 700 brings entry 4 to the top, and as 1 is the top of the list the
    // position is 1 - 4/7, about 0.43. Entry 9 would need 900, so the list stops at 700 with entry
    // 7 at the view's top and a position of 0.
    struct Case {
        int worn;
        float viewTopOf;  // which entry's top ends on the view's top (400)
        float normalised;
    };
    // The worn entry comes to the top; near the end the list stops at its bottom.
    for (const Case c : {Case{4, 4.f, 1.f - 4.f / 7.f}, Case{0, 0.f, 1.f}, Case{9, 7.f, 0.f}}) {
        SCOPED_TRACE(c.worn);
        skins->SetSkin(0, listed[static_cast<std::size_t>(c.worn)]);
        // Hiding and showing the view makes the initialiser run again; without it the scroll would
        // stay where the previous case left it.
        view.SetActive(false);
        view.SetActive(true);
        Frames(1);
        EXPECT_NEAR(top(static_cast<int>(c.viewTopOf)), 400.f, 0.01f);
        EXPECT_NEAR(scroll.verticalNormalizedPosition(), c.normalised, 1e-4f);
    }
    // Only on the first late frame after it was enabled: a drag later stays.
    scroll.SetVerticalNormalizedPosition(0.5f);
    Frames(2);
    EXPECT_NEAR(scroll.verticalNormalizedPosition(), 0.5f, 1e-4f);
}

TEST_F(ShopScreensTest, TheShopButtonJigglesAfterASecondThenEveryThreeSeconds) {
    auto& button = world.CreateObject("Shop button");
    // Shared, so that the test can still ask the state for its duration after the controller has
    // been moved into the animator.
    auto idle = std::make_shared<ShopButton_IdleState>();
    Engine::AnimatorController controller;
    controller.AddTrigger("jiggle");
    Engine::AnimatorState& idleState = controller.AddState("Idle", 1.f);
    idleState.loop = true;
    idleState.behaviours.push_back(idle);
    controller.AddState("Jiggle", 0.2f);
    // The trigger takes Idle to Jiggle and the exit transition leads back when Jiggle is over, so
    // the states alternate without the test setting the trigger.
    controller.AddTransition("Idle", "jiggle", "Jiggle");
    controller.AddExitTransition("Jiggle", "Idle");
    auto& animator = button.AddComponent<Engine::Animator>();
    animator.SetController(std::move(controller));
    // Game seconds spent in `state` from now until it leaves it (frames of 0.05 s).
    const auto secondsIn = [&](const char* state) {
        // Stops after 200 frames, or 10 s, so a state that is never left fails a check instead of
        // hanging. A state that is not current gives 0, so the calls in sequence also check the
        // order of states.
        float seconds = 0.f;
        for (int i = 0; i < 200 && animator.IsInState(state); ++i) {
            Frames(1, 0.05f);
            seconds += 0.05f;
        }
        return seconds;
    };
    // This frame already uses up 0.05 s of the first wait. The tolerance of 0.11 s, about two
    // frames, takes that in.
    Frames(1, 0.05f);
    ASSERT_TRUE(animator.IsInState("Idle"));
    EXPECT_FLOAT_EQ(idle->IdleDuration(), 3.f);
    // A second the first time, within a frame; three seconds on each later idle.
    EXPECT_NEAR(secondsIn("Idle"), 1.f, 0.11f);
    EXPECT_NEAR(secondsIn("Jiggle"), 0.2f, 0.11f);
    EXPECT_NEAR(secondsIn("Idle"), 3.f, 0.11f);
    EXPECT_NEAR(secondsIn("Jiggle"), 0.2f, 0.11f);
    EXPECT_NEAR(secondsIn("Idle"), 3.f, 0.11f);
}

TEST_F(ShopScreensTest, TheOptionsPanelOpensClosesAndTogglesAndClosesWhenHiddenOrShown) {
    Activator& panel = TwoStates("Options panel");
    auto& object = world.CreateObject("Options");
    object.SetActive(false);
    auto& menu = object.AddComponent<OptionsMenu>();
    menu.activator = &panel;
    object.SetActive(true);
    EXPECT_FALSE(menu.IsOpen());

    auto& buttonObject = world.CreateObject("Options button");
    buttonObject.SetActive(false);
    auto& button = buttonObject.AddComponent<Engine::UI::Button>();
    buttonObject.AddComponent<OpenOptionsMenu>().optionsMenu = &menu;
    buttonObject.SetActive(true);
    // The button toggles: one press opens and the next closes. Open and Close are also called on a
    // panel already in that state, to show that they set it and do not toggle.
    button.onClick().Invoke();
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(panel.SelectedIndex(), 1);
    menu.Open();
    EXPECT_TRUE(menu.IsOpen());
    button.onClick().Invoke();
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(panel.SelectedIndex(), 0);
    menu.Close();
    EXPECT_EQ(panel.SelectedIndex(), 0);

    menu.Open(true);
    // Hiding the menu's object closes the panel, although the panel is a separate object that
    // stays active.
    object.SetActive(false);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(panel.SelectedIndex(), 0);
    // Toggling works on the hidden menu too, and it leaves the panel open so that showing the
    // object has something to close.
    menu.ToggleOpen();
    EXPECT_EQ(panel.SelectedIndex(), 1);
    object.SetActive(true);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(panel.SelectedIndex(), 0);
}

}  // namespace
