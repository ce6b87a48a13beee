/*
 * Feeds key, mouse, gamepad, touch and text state into the static Input class and checks what its
 * queries return. Input keeps its state between calls, so the fixture resets it before and after
 * each test. Setters change held state and edges at once, while BeginFrame moves time on: it drops
 * edges, typed text and ended touches, and eases the axes by the delta time given in SetUp. Tests
 * that care about warnings open a ScopedLogCapture before the calls they count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Log.h"

namespace Engine {
namespace {

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        // With 0.1 s a frame the easing test expects steps of 0.3, a rate of 3 per second. Another
        // delta time here would change its expected numbers.
        Input::SetFrameDeltaTime(0.1f);
    }
    void TearDown() override { Input::Reset(); }

    static void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Input::BeginFrame();
        }
    }
};

TEST_F(InputTest, KeyEdgesLastUntilTheNextFrame) {
    Input::SetKey(KeyCode::A, true);
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::A));
    Input::SetKey(KeyCode::A, true);  // a repeat while held is no new press

    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));

    // The release edge is readable in the same frame as the call, just as the press edge was
    // above; neither waits for BeginFrame.
    Input::SetKey(KeyCode::A, false);
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::B));
}

// Edges are kept apart from the held state. If the release wiped out the press, a quick tap would
// be lost to code that polls once a frame.
TEST_F(InputTest, TapWithinOneFrameShowsBothEdges) {
    Input::SetKey(KeyCode::Space, true);
    Input::SetKey(KeyCode::Space, false);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, MouseButtonsAndPosition) {
    Input::SetMouseButton(1, true);
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    // Mouse buttons can be read as keys too: button 1 is KeyCode::Mouse1.
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Input::SetMouseButton(7, true);  // no such button: ignored
    EXPECT_FALSE(Input::GetMouseButton(7));
    EXPECT_FALSE(Input::GetMouseButton(-1));
    Input::BeginFrame();
    Input::SetMouseButton(1, false);
    EXPECT_TRUE(Input::GetMouseButtonUp(1));

    Input::SetMousePosition({12.f, 34.f});
    EXPECT_EQ(Input::MousePosition().x, 12.f);
    EXPECT_EQ(Input::MousePosition().y, 34.f);
}

TEST_F(InputTest, RawAxesFromKeys) {
    struct Case {
        std::vector<KeyCode> keys;
        float horizontal;
        float vertical;
    };
    // Arrows and letters feed the same axis without adding up, so RightArrow with D stays at 1.
    // Opposite directions cancel to 0 even across the two sets, as UpArrow with S shows.
    const std::vector<Case> cases = {
        {{}, 0.f, 0.f},
        {{KeyCode::RightArrow}, 1.f, 0.f},
        {{KeyCode::D}, 1.f, 0.f},
        {{KeyCode::RightArrow, KeyCode::D}, 1.f, 0.f},
        {{KeyCode::LeftArrow}, -1.f, 0.f},
        {{KeyCode::A}, -1.f, 0.f},
        {{KeyCode::A, KeyCode::D}, 0.f, 0.f},
        {{KeyCode::W}, 0.f, 1.f},
        {{KeyCode::DownArrow}, 0.f, -1.f},
        {{KeyCode::S, KeyCode::LeftArrow}, -1.f, -1.f},
        {{KeyCode::UpArrow, KeyCode::S}, 0.f, 0.f},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Without this the keys of earlier cases stay held: RightArrow from case 1 would cancel
        // LeftArrow in case 4, giving 0 instead of -1.
        Input::Reset();
        for (const KeyCode key : cases[i].keys) {
            Input::SetKey(key, true);
        }
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), cases[i].horizontal) << "case " << i;
        EXPECT_EQ(Input::GetAxisRaw("Vertical"), cases[i].vertical) << "case " << i;
    }
}

TEST_F(InputTest, GamepadAxesWithDeadZone) {
    // 0.15 falls inside the dead zone and reads as exactly 0. Beyond the zone the value passes
    // through unscaled: 0.5 stays 0.5.
    Input::SetGamepadAxis(0, 0.15f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);

    Input::SetGamepadAxis(0, 0.5f);
    Input::SetGamepadAxis(1, -0.8f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.5f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), -0.8f);
    // The stick is analog already: no easing.
    EXPECT_EQ(Input::GetAxis("Vertical"), -0.8f);

    Input::SetKey(KeyCode::A, true);  // a full key press beats a half-pushed stick
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1.f);
}

TEST_F(InputTest, AxisEasesTowardsKeysAndSnapsOnReversal) {
    Input::SetKey(KeyCode::D, true);
    // The key is down but no frame has begun, and SetKey itself does not move the eased value.
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);
    Frames(1);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-5f);
    // The value goes 0.3, 0.6, 0.9, and the fourth step is cut off at 1, hence the exact
    // comparison.
    Frames(3);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.f);
    Frames(5);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.f);

    Input::SetKey(KeyCode::D, false);
    Frames(1);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.7f, 1e-5f);
    // Release runs down at the same rate: 0.7, 0.4, 0.1, then it stops at 0 instead of
    // overshooting to -0.2.
    Frames(3);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);

    Input::SetKey(KeyCode::D, true);
    Frames(2);
    Input::SetKey(KeyCode::D, false);
    Input::SetKey(KeyCode::LeftArrow, true);
    // Two frames of D brought the axis to 0.6. Plain easing would now give 0.3; the reversal first
    // drops the value to 0, then takes one step to -0.3.
    Frames(1);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-5f);
}

TEST_F(InputTest, OverridesWinForBothReadsUntilCleared) {
    Input::SetKey(KeyCode::D, true);
    // The override beats the held key and is not eased. Clearing it with std::nullopt lets D show
    // through again.
    Input::SetAxisOverride("Horizontal", -0.25f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), -0.25f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -0.25f);
    Input::SetAxisOverride("Horizontal", std::nullopt);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.f);

    ScopedLogCapture log;
    Input::SetAxisOverride("Throttle", 0.6f);  // scripts may drive axes the engine lacks
    EXPECT_EQ(Input::GetAxis("Throttle"), 0.6f);
    EXPECT_TRUE(log.sink().Entries().empty());
}

// Warnings are counted per name, not per function: Steer is read two ways and Fire three ways, so
// six calls leave three entries.
TEST_F(InputTest, UnknownNamesWarnOncePerName) {
    ScopedLogCapture log;
    EXPECT_EQ(Input::GetAxis("Steer"), 0.f);
    EXPECT_EQ(Input::GetAxisRaw("Steer"), 0.f);
    EXPECT_EQ(Input::GetAxis("Pitch"), 0.f);
    EXPECT_FALSE(Input::GetButton("Fire"));
    EXPECT_FALSE(Input::GetButtonDown("Fire"));
    EXPECT_FALSE(Input::GetButtonUp("Fire"));

    EXPECT_EQ(log.sink().Count(LogType::Warning, "Input: unknown axis Steer"), 1);
    EXPECT_EQ(log.sink().Count(LogType::Warning, "Input: unknown axis Pitch"), 1);
    EXPECT_EQ(log.sink().Count(LogType::Warning, "Input: unknown button Fire"), 1);
    EXPECT_EQ(log.sink().Entries().size(), 3u);
}

TEST_F(InputTest, JumpButtonFromKeyboardOrGamepad) {
    Input::SetKey(KeyCode::JoystickButton0, true);
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    Input::SetKey(KeyCode::JoystickButton0, false);
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    Input::SetKey(KeyCode::Space, true);
    EXPECT_TRUE(Input::GetButton("Jump"));
}

TEST_F(InputTest, TypedTextBelongsToOneFrame) {
    Input::AddInputString("he");
    Input::AddInputString("y");
    EXPECT_EQ(Input::InputString(), "hey");
    Input::BeginFrame();
    EXPECT_EQ(Input::InputString(), "");
}

TEST_F(InputTest, TouchesOfTheFrame) {
    EXPECT_EQ(Input::TouchCount(), 0);
    // Its phase stays at the default, which does not count as finished, so this touch survives
    // BeginFrame while the ended one is dropped.
    Touch began;
    began.fingerId = 3;
    began.position = {100.f, 200.f};
    Touch ended;
    ended.fingerId = 4;
    ended.phase = TouchPhase::Ended;
    Input::SetTouches({began, ended});
    EXPECT_TRUE(Input::TouchSupported());
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).position.y, 200.f);

    Input::BeginFrame();  // a finished touch is seen for one frame only
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);

    ScopedLogCapture log;
    // An index past the end yields a default Touch and one warning.
    EXPECT_EQ(Input::GetTouch(5).fingerId, Touch{}.fingerId);
    EXPECT_EQ(log.sink().Lines(LogType::Warning).size(), 1u);
}

TEST_F(InputTest, ResetReleasesEverything) {
    Input::SetKey(KeyCode::W, true);
    Input::SetMouseButton(0, true);
    Input::SetGamepadAxis(0, 1.f);
    Input::SetAxisOverride("Vertical", 0.5f);
    Frames(2);
    Input::Reset();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    // Reset is not a release: no up edge appears for W.
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::GetMouseButton(0));
    // A surviving override would give 0.5 here, and a surviving stick value would give 1 on
    // Horizontal below.
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.f);
}

}  // namespace
}  // namespace Engine
