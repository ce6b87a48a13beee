/*
 * Extends the input world with scripted touches, a touch zone over the left half of the display,
 * and helpers that build buttons and touch controllers. Touches are queued in an input feed and
 * take effect when the helper runs the next frame, so a test reads as a sequence of frames. Button
 * callbacks write into counters owned by the test body, which is why the fixture keeps a reference
 * to each button it made and unhooks them on destruction.
 */
#pragma once

#include <vector>

#include "InputFixture.h"
#include "engine/Input.h"
#include "input/Button.h"
#include "input/TouchButtonController.h"
#include "input/TouchZones.h"
#include "testing/InputFeed.h"

namespace InputTesting {

// Touches fed frame by frame, a left-half zone, and counters of a button's notifications.
class TouchTest : public InputWorldTest {
protected:
    // The base constructor has already built the world, so the feed can be added here; the world
    // owns it and the fixture keeps a reference.
    TouchTest() : feed(world.AddSystem<Testing::InputFeed>()) {
        Engine::Input::Reset();
        zoneObject = &world.CreateObject("LeftHalf");
        leftHalf = &zoneObject->AddComponent<UniButton::TouchZone_ScreenRectangle>();
        // 640 is half of the 1280-pixel display width, and the height is the full 720.
        leftHalf->screenRectangle =
            UniButton::ScreenRectangle{{0.f, 0.f, 640.f, 720.f},
                                       UniButton::EScreenScalarUnit::Pixel,
                                       UniButton::EScreenDocking::BottomLeft};
    }
    // The counters live in the tests' bodies: the buttons stop reporting before the world goes.
    ~TouchTest() override {
        // A test may have destroyed its button, so an empty reference is skipped.
        for (const auto& ref : buttons_) {
            if (UniButton::Button* button = ref.get()) {
                button->onDown.Clear();
                button->onUp.Clear();
                button->onClick.Clear();
                button->onHold.Clear();
                button->onStateChange.Clear();
            }
        }
        // Input state is static; resetting it here and in the constructor keeps a held touch out
        // of the next test.
        Engine::Input::Reset();
    }

    static constexpr float kDt = 0.02f;
    static Engine::Touch T(int finger, Engine::Vector2 position, Engine::TouchPhase phase) {
        Engine::Touch touch;
        touch.fingerId = finger;
        touch.position = position;
        touch.phase = phase;
        return touch;
    }
    // One frame with these touches.
    void Touches(std::vector<Engine::Touch> touches, float dt = kDt) {
        // The lambda holds its own copy of the touches, so it does not depend on when the feed
        // runs it.
        feed.Add([touches] { Engine::Input::SetTouches(touches); });
        Frames(1, dt);
    }
    // Sends the same touches anew in each frame: 5 frames at the default step make 0.1 s.
    void Hold(int frames, std::vector<Engine::Touch> touches, float dt = kDt) {
        for (int i = 0; i < frames; ++i) {
            Touches(touches, dt);
        }
    }

    struct Counts {
        int down = 0;
        int up = 0;
        int click = 0;
        int cancel = 0;
        int hold = 0;
    };
    // The counters are captured by reference and must outlive the button's callbacks. A state
    // change adds to cancel only when its flag is set, so ordinary presses and releases leave that
    // count alone.
    UniButton::Button& NewButton(const char* name, Counts& counts) {
        auto& button = world.CreateObject(name).AddComponent<UniButton::Button>();
        buttons_.emplace_back(button);
        button.onDown.Add([&counts] { ++counts.down; });
        button.onUp.Add([&counts] { ++counts.up; });
        button.onClick.Add([&counts] { ++counts.click; });
        button.onHold.Add([&counts] { ++counts.hold; });
        button.onStateChange.Add(
            [&counts](UniButton::Button&, bool cancel) { counts.cancel += cancel ? 1 : 0; });
        return button;
    }
    UniButton::TouchButtonController& NewController(const char* name, UniButton::Button& button,
                                                    bool zoned = true) {
        auto& controller =
            world.CreateObject(name).AddComponent<UniButton::TouchButtonController>();
        controller.controlledButton = &button;
        // Without a zone the controller keeps the zone list it was created with.
        if (zoned) {
            controller.touchZones = {leftHalf};
        }
        return controller;
    }

    std::vector<Engine::Ref<UniButton::Button>> buttons_;
    Testing::InputFeed& feed;
    Engine::SceneObject* zoneObject = nullptr;
    UniButton::TouchZone_ScreenRectangle* leftHalf = nullptr;
    const Engine::Vector2 inside{100.f, 100.f};
    const Engine::Vector2 inside2{300.f, 200.f};
    const Engine::Vector2 outside{1000.f, 100.f};
};

}  // namespace InputTesting
