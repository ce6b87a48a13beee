// The car shop as a player meets it in the window: paying for a skin a click at a time, the cue
// of a refused click, wearing an owned skin, the worn one closing the shop, the choice kept by the
// next scene, and the keyboard alone reaching every button.

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "players/NetworkPlayerController.h"
#include "progression/MoneyManager.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/vehicles/CarModel.h"
#include "testing/WorldFixture.h"
#include "ui/EventSystem.h"
#include "ui/Text.h"
#include "ui/UIRect.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

// Every frame advances the game by this fixed step, so the frame limits below translate to game
// time: 60 frames are one second.
constexpr float kFrameSeconds = 1.f / 60.f;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The currency's key in the purse; the screen labels the same amount "Gems: ".
constexpr const char* kMoney = "Gem";

// Gives None when there is no manager or it is of another type, so it can be polled while a scene
// is still being built.
State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// The constructor only opens the settings. World and session are made by Open, which lets a test
// write settings before the scene reads them, and lets one test open the game several times.
class ShopScreenTest : public testing::Test {
protected:
    ShopScreenTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(3);
    }
    ~ShopScreenTest() override {
        session_.reset();
        // The world is null here when a test has already torn it down or never got as far as
        // making it.
        if (world_) {
            world_->Quit();
        }
        world_.reset();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    // The cover with `gems` in the purse.
    void Open(int gems) {
        // Written before the world is set up, so the first scene already finds this amount.
        Engine::Settings::SetInt(UniMoney::MoneyManager::MoneyKey(kMoney), gems);
        Content::ClassicMatchOptions options;
        options.seed = 3;
        options.autoRestart = false;
        options.stopOnOnlineFailure = false;
        options.matches = 0;
        options.mapSize = 10;
        world_ = std::make_unique<Engine::World>();
        std::string error;
        // A fatal assertion returns from Open alone, not from the test that called it.
        ASSERT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
        ASSERT_NE(session_, nullptr);
        ASSERT_TRUE(CoverShown());
    }
    // Waits up to 300 frames, five seconds of game time, for both the state and the button, since
    // neither alone shows that the cover can be clicked.
    bool CoverShown() {
        return Frames(
            [&] { return CurrentState() == State::PendingLocalPlayerInput && Shown("Cover_Shop"); },
            300);
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }
    // The condition is tested before each frame, so one that already holds costs no frame, and
    // once more at the end, so a change made by the last frame still counts.
    bool Frames(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            session_->Frame(kFrameSeconds);
        }
        return done();
    }
    Engine::SceneObject* Object(const std::string& name) const { return world_->Find(name); }
    // A missing object and one hidden by a parent both count as not shown.
    bool Shown(const std::string& name) const {
        const Engine::SceneObject* object = Object(name);
        return object != nullptr && object->activeInHierarchy();
    }
    // The text must sit on the named object itself. A wrong name gives an empty string, which
    // fails the caller's comparison instead of crashing.
    std::string Text(const std::string& name) const {
        const Engine::SceneObject* object = Object(name);
        const auto* text = object != nullptr ? object->GetComponent<Engine::UI::Text>() : nullptr;
        return text != nullptr ? text->text() : std::string();
    }
    // Empty when there is no event system or nothing has the focus, so loops can compare names
    // without a null check.
    std::string Selected() const {
        const Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
        const Engine::SceneObject* object = events != nullptr ? events->selectedObject() : nullptr;
        return object != nullptr ? object->name() : std::string();
    }

    // SDL returns 1 only when the event was queued; 0 means a filter dropped it. The game sees the
    // event in the next frame, so callers run one afterwards.
    void Push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Presses and releases the left button at the centre of the named object's rectangle, with a
    // frame after each, so that the UI sees two separate changes.
    void Click(const std::string& name) {
        Engine::SceneObject* object = Object(name);
        ASSERT_NE(object, nullptr) << name;
        const Engine::Rect r = object->GetComponent<Engine::UI::UIRect>()->rect();
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = session_->window().id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<int>(r.x + r.width / 2);
            // UI rectangles count y up from the bottom, SDL counts it down from the top. A button
            // with y = 100 and height 40 has its centre at 120 and is clicked at 720 - 120 = 600.
            event.button.y = kHeight - static_cast<int>(r.y + r.height / 2);
            Push(event);
            Run(1);
        }
    }
    // Sends press and release a frame apart, like Click. The key code is derived from the scancode
    // through the current layout, so the two fields agree.
    void Tap(SDL_Scancode code) {
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = session_->window().id();
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = code;
            event.key.keysym.sym = SDL_GetKeyFromScancode(code);
            Push(event);
            Run(1);
        }
    }
    void OpenShop() {
        Click("Cover_Shop");
        ASSERT_TRUE(Frames([&] { return Shown("Shop_Close"); }, 60));
        // The close button can appear while the cover is still up; the cover has 20 more frames to
        // go before it is checked.
        Run(20);
        EXPECT_FALSE(Shown("Cover"));
    }
    // Returns the name of the object carrying the local car's model, inactive ones included, or an
    // empty string while there is no such car or model, so a test can poll it.
    static std::string LocalCarModel() {
        for (auto* car :
             Engine::World::Current().FindObjectsOfType<GameKit::NetworkPlayerController>()) {
            if (car->IsLocalPlayer()) {
                const auto* model =
                    car->sceneObject().GetComponentInChildren<Quillfern::CarModel>(true);
                return model != nullptr ? model->sceneObject().name() : std::string();
            }
        }
        return {};
    }

    // Members are destroyed in reverse order, so the log capture outlives the session, the world
    // and the directory.
    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
};

TEST_F(ShopScreenTest, ClicksPayTheSkinUpToWhatThePurseHoldsAndAnEmptyPurseIsRefused) {
    // The buggy costs 50 gems, the pickup 80; a click pays 10 (what is left when less).
    struct Case {
        int gems;
        const char* skin;
        // An upper limit: the loop stops earlier once the lock is gone.
        int clicks;
        int gemsLeft;
        // Gems already paid towards a skin that is still locked; read only when the skin is not
        // owned.
        int spent;
        bool owned;
        bool refused;
    };
    // With 49 gems the clicks pay 10, 10, 10, 10 and 9, and the sixth finds nothing. With 25 they
    // pay 10, 10 and 5, and the fourth is refused. With 120 eight clicks pay 80 and leave 40.
    const Case cases[] = {
        {50, "buggy-lime", 5, 0, 0, true, false},    // exactly the price
        {49, "buggy-lime", 6, 0, 49, false, true},   // one short: the last click is refused
        {25, "pickup-red", 4, 0, 25, false, true},   // a part paid, then refused
        {120, "pickup-red", 8, 40, 0, true, false},  // more than enough: the price only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skin) + " with " + std::to_string(c.gems));
        // Clears unlocked skins and part payments left by the previous case. It must come before
        // Open, which writes the purse.
        Engine::Settings::DeleteAll();
        Open(c.gems);
        OpenShop();
        const std::string lock = std::string("Shop_Lock_") + c.skin;
        // Once the skin is bought its lock disappears, and clicking it further would fail the
        // test.
        for (int i = 0; i < c.clicks && Shown(lock); ++i) {
            Click(lock);
            Run(2);
        }
        EXPECT_EQ(UniMoney::MoneyManager::GetMoney(kMoney), c.gemsLeft);
        EXPECT_EQ(Engine::Settings::GetInt(Progression::UnlockedKey(c.skin)), c.owned ? 1 : 0);
        if (!c.owned) {
            // A part payment is kept under the skin's own key, so the gems taken from the purse
            // are accounted for.
            EXPECT_EQ(Engine::Settings::GetInt(Progression::BallSpentKey(c.skin)), c.spent);
            EXPECT_NE(Progression::SelectedCarSkinId(), c.skin);
        } else {
            // Bought is worn, and the block is gone.
            EXPECT_EQ(Progression::SelectedCarSkinId(), c.skin);
            EXPECT_FALSE(Shown(lock));
            EXPECT_EQ(Text("Shop_PreviewState"), "Selected");
        }
        EXPECT_EQ(Shown("Shop_NotEnough"), c.refused);
        EXPECT_EQ(Text("Shop_Money"), "Gems: " + std::to_string(c.gemsLeft));
        // Done by hand because the next Open assigns a new world, which would destroy the old one
        // while the session still runs on it.
        session_.reset();
        world_->Quit();
        world_.reset();
    }
}

TEST_F(ShopScreenTest, AnOwnedSkinIsWornTheWornOneClosesTheShopAndTheNextSceneShowsIt) {
    // Stored before the game starts, so the shop opens with this skin already unlocked.
    Engine::Settings::SetInt(Progression::UnlockedKey("van-teal"), 1);
    Open(7);
    EXPECT_EQ(Text("Cover_Money"), "Gems: 7");
    OpenShop();
    ASSERT_FALSE(Shown("Shop_Lock_van-teal"));
    Click("Shop_Skin_van-teal");
    Run(2);
    // The first click only puts the skin on: the shop stays open and the 7 gems are untouched.
    EXPECT_EQ(Progression::SelectedCarSkinId(), "van-teal");
    EXPECT_TRUE(Shown("Shop_Close"));
    EXPECT_EQ(UniMoney::MoneyManager::GetMoney(kMoney), 7);
    // Worn already: a click closes the shop, back on the cover.
    Click("Shop_Skin_van-teal");
    ASSERT_TRUE(Frames([&] { return !Shown("Shop_Close"); }, 60));
    EXPECT_TRUE(Shown("Cover_PlayOffline"));

    GameFramework::Game::Instance()->Restart();
    // CoverShown tests before it steps, so without these frames it could be satisfied by the cover
    // of the scene being left.
    Run(5);
    ASSERT_TRUE(CoverShown());
    // The car may arrive after the cover, so its model gets up to two seconds of its own.
    ASSERT_TRUE(Frames([] { return !LocalCarModel().empty(); }, 120));
    EXPECT_EQ(LocalCarModel(), "Van");
    OpenShop();
    EXPECT_EQ(Text("Shop_PreviewState"), "Selected");
    EXPECT_EQ(Text("Shop_PreviewName"), "Van");
}

TEST_F(ShopScreenTest, TheKeyboardAloneOpensTheShopReachesEveryEntryAndCloses) {
    // The empty purse is needed at the end, where paying must be refused.
    Open(0);
    // From the cover's first button to Shop by Tab, then Return.
    for (int i = 0; i < 20 && Selected() != "Cover_Shop"; ++i) {
        // The limit of 20 turns a button that Tab cannot reach into a failed assertion instead of
        // an endless loop.
        Tap(SDL_SCANCODE_TAB);
    }
    ASSERT_EQ(Selected(), "Cover_Shop");
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Frames([&] { return Shown("Shop_Close"); }, 60));
    Run(3);
    // The focus starts on the entry worn.
    EXPECT_EQ(Selected(), "Shop_Skin_compact-white");

    // Down the list: every entry (its block while it is locked) comes into focus and into view.
    const Engine::Rect view = Object("Shop_List")->GetComponent<Engine::UI::UIRect>()->rect();
    // A set, because the focus may rest on the same entry more than once.
    std::set<std::string> seen;
    const std::optional<Progression::SkinCatalog> catalog = Progression::LoadSkinCatalog();
    ASSERT_TRUE(catalog);
    // The first reading is taken before any key, so n skins need n readings. The two extra ones
    // press Down past the end and check that the focus still rests on something in view.
    for (std::size_t i = 0; i < catalog->skins.size() + 2; ++i) {
        const std::string name = Selected();
        seen.insert(name);
        const Engine::Rect at = Object(name)->GetComponent<Engine::UI::UIRect>()->rect();
        // Half a unit of tolerance absorbs rounding in the scrolled position.
        EXPECT_GE(at.yMin(), view.yMin() - 0.5f) << name;
        EXPECT_LE(at.yMax(), view.yMax() + 0.5f) << name;
        Tap(SDL_SCANCODE_DOWN);
        // One more frame lets the list scroll before the next entry is measured.
        Run(1);
    }
    for (std::size_t i = 0; i < catalog->skins.size(); ++i) {
        const std::string& id = catalog->skins[i].id;
        // With fresh settings the first skin in the catalogue is owned and focused through its own
        // button; the others are reached through their locks.
        EXPECT_TRUE(seen.contains(i == 0 ? "Shop_Skin_" + id : "Shop_Lock_" + id)) << id;
    }
    // A click with nothing in the purse is refused, never below zero.
    Tap(SDL_SCANCODE_RETURN);
    Run(2);
    EXPECT_TRUE(Shown("Shop_NotEnough"));
    EXPECT_EQ(UniMoney::MoneyManager::GetMoney(kMoney), 0);
    // Right, to the Close button; Return closes.
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Selected(), "Shop_Close");
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Frames([&] { return !Shown("Shop_Close"); }, 60));
    EXPECT_TRUE(Shown("Cover"));
    // The Return that closed the shop must not also have started the match.
    EXPECT_EQ(CurrentState(), State::PendingLocalPlayerInput);
}

}  // namespace
