/*
 * Follows a bump and a fall from the running game to the motors of a virtual SDL gamepad. The
 * constructor builds the world and opens a session on it, SetUp plugs in the pad and waits for
 * play, and Bump or Fall then stages the event and steps frames until it has happened. SDL reports
 * rumbles into motors_, and a test notes the list's size beforehand so that only newer entries
 * count. Haptics::Recorded gives a second view from the game's side. Both tests bump before they
 * fall, because Fall ends with the local car dead.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "haptics/Haptics.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "players/PlayerMotor.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "testing/WorldFixture.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;

State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// What the pad's motors were asked to do: SDL calls back with both strengths, and again with
// zeros when a rumble's time is up.
struct Motors {
    std::vector<std::pair<Uint16, Uint16>> rumbles;

    // SDL hands back desc.userdata as self. Stop calls with two zeros are not stored, so the
    // length of the list counts real rumbles and a late stop cannot upset a before and after
    // comparison. Returning 0 reports success to SDL.
    static int SDLCALL Rumble(void* self, Uint16 low, Uint16 high) {
        if (low != 0 || high != 0) {
            static_cast<Motors*>(self)->rumbles.emplace_back(low, high);
        }
        return 0;
    }
    // Joins the rumbles as low/high pairs, so {1, 2} and {3, 4} become "1/2 3/4".
    std::string Text() const {
        std::string text;
        for (const auto& [low, high] : rumbles) {
            text += (text.empty() ? "" : " ") + std::to_string(low) + "/" + std::to_string(high);
        }
        return text;
    }
    // The strongest low-frequency rumble of those since `from`.
    Uint16 StrongestSince(std::size_t from) const {
        // Stays 0 if nothing was added since from, which matches neither strength the tests
        // expect.
        Uint16 strongest = 0;
        for (std::size_t i = from; i < rumbles.size(); ++i) {
            strongest = std::max(strongest, rumbles[i].first);
        }
        return strongest;
    }
};

// The windowed game with a bot at the wheel and a plugged-in gamepad whose motors are watched.
class HapticsWindowTest : public testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros cannot return from a constructor; SetUp then stops
    // the test if no session was opened.
    HapticsWindowTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(5);
        Haptics::ClearRecorded();
        Content::ClassicMatchOptions options;
        options.seed = 5;
        options.bot = true;
        options.autoRestart = false;
        options.matches = 0;
        options.mapSize = 10;
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = 320;
        session.window.height = 180;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
    }
    // Teardown runs against the order of setup. The pad is closed and detached while motors_,
    // which its callback writes to, still exists, and the session goes before the world it was
    // opened on.
    ~HapticsWindowTest() override {
        if (pad_ != nullptr) {
            SDL_JoystickClose(pad_);
            SDL_JoystickDetachVirtual(padIndex_);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        }
        session_.reset();
        world_->Quit();
        world_.reset();
        Haptics::ClearRecorded();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    void SetUp() override {
        ASSERT_NE(session_, nullptr);
        PlugInGamepad();
        // Nothing in the fixture starts the match, so this only waits, for at most 600 frames or
        // ten seconds of game time.
        ASSERT_TRUE(FramesUntil([] { return CurrentState() == State::Playing; }, 600));
        local_ = GameKit::NetworkPlayerController::localPlayer();
        ASSERT_NE(local_, nullptr);
        // The cars' first moments of play, bumps included, are over.
        for (int i = 0; i < 60; ++i) {
            Frame();
        }
    }

    void Frame() { session_->Frame(kFrameSeconds); }
    // Asks done before each frame, so a condition that already holds costs no frame, and asks once
    // more at the end so that the last frame counts. The condition must therefore bear being
    // called again after it has turned true.
    bool FramesUntil(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) {
            Frame();
        }
        return done();
    }

    void PlugInGamepad() {
        // An offscreen window never has the focus, and SDL keeps gamepads from unfocused ones.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // Zeroed first, so the callbacks not set below stay null.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Rumble pad";
        // SDL keeps this raw pointer, so motors_ must not move or die while the pad is attached.
        desc.userdata = &motors_;
        desc.Rumble = &Motors::Rumble;
        padIndex_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(padIndex_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(padIndex_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        // Opening the joystick here is not enough: the session has to run frames before its own
        // input counts the pad.
        ASSERT_TRUE(FramesUntil([&] { return session_->input().gamepadCount() == 1; }, 10));
    }

    // Null when the car has no descriptor, so callers must check before using the body.
    static Engine::Rigidbody* Body(GameKit::PlayerController& car) {
        const GameKit::PlayerDescriptor* descriptor = car.descriptor();
        return descriptor != nullptr ? descriptor->physicsRoot() : nullptr;
    }

    // An AI car put right next to the local one: the bump of a real contact.
    bool Bump() {
        Engine::Rigidbody* own = Body(*local_);
        const GameKit::PlayerManager* players = GameKit::PlayerManager::Instance();
        if (own == nullptr || players == nullptr) {
            return false;
        }
        for (GameKit::PlayerController* car : players->players()) {
            // The local car gives null here and is skipped by the check below, so it is never
            // teleported onto itself.
            Engine::Rigidbody* other = car != local_ ? Body(*car) : nullptr;
            const ContactExplosion* explosion =
                car->sceneObject().GetComponentInChildren<ContactExplosion>(true);
            // Passes over cars that are dead or whose ContactExplosion is missing or inactive, as
            // the wait below depends on onContact.
            if (other != nullptr && !car->isDead() && explosion != nullptr &&
                explosion->sceneObject().activeInHierarchy()) {
                // Offset by 0.8 along x only: with the local body at (2, 0, 3) the other car lands
                // at (2.8, 0, 3).
                car->motor()->Teleport(own->position() + Engine::Vector3{0.8f, 0.f, 0.f}, 0.f);
                bool bumped = false;
                // The handler writes to a local variable, so the connection has to end with this
                // scope; bumped is declared first and outlives it.
                Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&> contact(
                    ContactExplosion::onContact, [&](Engine::Rigidbody& a, Engine::Rigidbody& b) {
                        // Stays true once set. Contacts between two other cars do not count, as
                        // one of the bodies must be the local car's.
                        bumped = bumped || &a == own || &b == own;
                    });
                // The first suitable car decides the result: without a contact in 30 frames this
                // returns false and tries no other.
                return FramesUntil([&] { return bumped; }, 30);
            }
        }
        return false;
    }

    // The local car dropped below the arena, into the kill floor.
    bool Fall() {
        Engine::Rigidbody* own = Body(*local_);
        if (own == nullptr) {
            return false;
        }
        local_->motor()->Teleport(own->position() + Engine::Vector3{0.f, -15.f, 0.f}, 0.f);
        // Allows 240 frames, four seconds of game time, for the car to be counted as dead.
        return FramesUntil([&] { return local_->isDead(); }, 240);
    }

    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
    SDL_Joystick* pad_ = nullptr;
    int padIndex_ = -1;
    // Its address is registered with SDL in PlugInGamepad.
    Motors motors_;
    GameKit::NetworkPlayerController* local_ = nullptr;
};

TEST_F(HapticsWindowTest, TheGamepadRumblesOnABumpAndOnAFall) {
    const std::size_t beforeBump = motors_.rumbles.size();
    ASSERT_TRUE(Bump());
    // A heavy impact: both motors hard.
    EXPECT_EQ(motors_.StrongestSince(beforeBump), 0xC000);

    // A fresh mark, so the bump's rumbles are not counted towards the fall.
    const std::size_t beforeFall = motors_.rumbles.size();
    ASSERT_TRUE(Fall());
    EXPECT_EQ(motors_.StrongestSince(beforeFall), 0xFFFF);
    bool fallPlayed = false;
    for (const Haptics::Record& record : Haptics::Recorded()) {
        // Requires the Failure record to be marked as played, not merely requested.
        fallPlayed = fallPlayed || (record.type == Haptics::HapticType::Failure && record.played);
    }
    EXPECT_TRUE(fallPlayed);
    RecordProperty("rumbles", motors_.Text());
}

TEST_F(HapticsWindowTest, NothingRumblesWithVibrationOff) {
    // Switched off only now, after SetUp has already played for a while, so the records are
    // cleared and the rumble count is taken afterwards.
    UniHapticFeedback::HapticFeedbackManager::SetUserHapticFeedbackEnable(false);
    Haptics::ClearRecorded();
    const std::size_t before = motors_.rumbles.size();
    // These must succeed, or the lack of rumbles would prove nothing.
    ASSERT_TRUE(Bump());
    ASSERT_TRUE(Fall());
    EXPECT_EQ(motors_.rumbles.size(), before);
    EXPECT_TRUE(Haptics::Recorded().empty());
    RecordProperty("rumblesAfterVibrationOff", std::to_string(motors_.rumbles.size() - before));
}

}  // namespace
