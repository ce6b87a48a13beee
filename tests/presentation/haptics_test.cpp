/*
 * Drives the haptic components in a headless world and checks which haptic types end up in the
 * Haptics recorder. Triggers come from static manager calls, UI controls, collisions and a timer,
 * and the expected types are compared in the order they were recorded. The recorder, the settings
 * store and the manager instance are reached through static calls, so the fixture sets them up for
 * each test, and tests clear the recorder again between phases to count from zero. Waits are
 * stepped with Frames, using 0.1 s frames where the timing matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "haptics/Haptics.h"
#include "physics/Collider.h"
#include "physics/PhysicsListener.h"
#include "physics/Rigidbody.h"
#include "presentation/haptics/CollisionHapticFeedback.h"
#include "presentation/haptics/HapticFeedbackControls.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/Toggle.h"

namespace {

using Haptics::HapticType;
using UniHapticFeedback::EHapticFeedbackType;
using UniHapticFeedback::HapticFeedbackManager;

// Reduces the records to their types, keeping the recorded order, so a test can compare a whole
// sequence with one vector. The played flag is dropped here and has to be read from
// Haptics::Recorded() itself.
std::vector<HapticType> Played() {
    std::vector<HapticType> types;
    for (const Haptics::Record& record : Haptics::Recorded()) {
        types.push_back(record.type);
    }
    return types;
}

// A device that supports haptics, with its settings in a fresh store.
class HapticsTest : public Testing::WorldTest {
protected:
    // The object stays inactive while the manager is added and configured, so the manager first
    // becomes active with its support flag already set. data_ is a member, so its folder exists
    // before this body opens the store in it.
    HapticsTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Haptics::ClearRecorded();
        Engine::SceneObject& object = world.CreateObject("Haptics");
        object.SetActive(false);
        manager = &object.AddComponent<HapticFeedbackManager>();
        // Turning this off is what the "not supported" case below does, so without it the triggers
        // in these tests would be silent.
        manager->simulateHapticWithVibrationOnAndroid = true;
        object.SetActive(true);
    }
    // The store is closed here because members are destroyed after this body runs; the file is
    // therefore no longer open when data_ goes.
    ~HapticsTest() override {
        Haptics::ClearRecorded();
        Engine::Settings::Close();
    }

    Testing::TempDir data_;
    // Points at a component owned by the world, so it dangles once that object is destroyed, as
    // ASecondManagerRemovesItself does near its end.
    HapticFeedbackManager* manager = nullptr;
};

TEST_F(HapticsTest, EachTypePlaysItsDeviceHapticAndNonePlaysNothing) {
    // Walks the enum by value from 0 up to and including None, so it relies on None being the last
    // value and on there being no gaps. A new type placed before None is picked up here and needs
    // an entry in the expected list.
    for (int i = 0; i <= static_cast<int>(EHapticFeedbackType::None); ++i) {
        HapticFeedbackManager::TriggerHapticFeedback(static_cast<EHapticFeedbackType>(i));
    }
    EXPECT_EQ(Played(), (std::vector<HapticType>{HapticType::Selection, HapticType::LightImpact,
                                                 HapticType::MediumImpact, HapticType::HeavyImpact,
                                                 HapticType::Success, HapticType::Warning,
                                                 HapticType::Failure}));
    // None still shows in the log.
    EXPECT_TRUE(log().Contains(Engine::LogType::Info,
                               "UniHapticFeedback::HapticFeedbackManager: TriggerHapticFeedback : "
                               "None"));
    // Headless there is no device: recorded, not vibrated.
    EXPECT_FALSE(Haptics::Recorded().front().played);
}

// Starts from a state where haptics are enabled, turns off one switch per case, and expects both
// the enabled query and a real trigger to go quiet. One switch is enough, whatever the others say.
TEST_F(HapticsTest, AnySwitchOffSilencesEveryTrigger) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The first two
        // cases ignore the manager they are given, since their setters are static.
        void (*off)(HapticFeedbackManager&);
    };
    const Case cases[] = {
        {"game switch",
         [](HapticFeedbackManager&) { HapticFeedbackManager::SetHapticFeedbackEnabled(false); }},
        {"user setting",
         [](HapticFeedbackManager&) { HapticFeedbackManager::SetUserHapticFeedbackEnable(false); }},
        {"not supported",
         [](HapticFeedbackManager& m) { m.simulateHapticWithVibrationOnAndroid = false; }},
        {"manager disabled", [](HapticFeedbackManager& m) { m.SetEnabled(false); }},
        {"manager inactive", [](HapticFeedbackManager& m) { m.sceneObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All five switches are put back on for each case, because the previous case left one off.
        // Otherwise a later case could pass through an earlier case's switch, and the assertion
        // after the resets guards against exactly that.
        HapticFeedbackManager::SetHapticFeedbackEnabled(true);
        HapticFeedbackManager::SetUserHapticFeedbackEnable(true);
        manager->simulateHapticWithVibrationOnAndroid = true;
        manager->SetEnabled(true);
        manager->sceneObject().SetActive(true);
        ASSERT_TRUE(HapticFeedbackManager::HapticFeedbackEnabled());
        c.off(*manager);
        EXPECT_FALSE(HapticFeedbackManager::HapticFeedbackEnabled());
        // Cleared after the switch is thrown, so that anything found afterwards comes from the
        // trigger alone. A silenced trigger leaves no log line either, unlike None, which is
        // logged but not played.
        Haptics::ClearRecorded();
        log().Clear();
        HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Heavy);
        EXPECT_TRUE(Played().empty());
        EXPECT_TRUE(log().Entries().empty());
    }
}

TEST_F(HapticsTest, TheUserSettingIsAllowedByDefaultAndSurvivesARestart) {
    // With no key in the store the setting reads as allowed, and creating the manager does not
    // write one.
    EXPECT_FALSE(Engine::Settings::HasKey(HapticFeedbackManager::hapticFeedbackUserEnable_savekey));
    EXPECT_TRUE(HapticFeedbackManager::UserHapticFeedbackEnable());
    HapticFeedbackManager::SetUserHapticFeedbackEnable(false);
    EXPECT_EQ(Engine::Settings::GetInt(HapticFeedbackManager::hapticFeedbackUserEnable_savekey), 0);

    // Closing and reopening the same file plays the part of a restart for the settings; the world
    // and the manager live on throughout.
    Engine::Settings::Close();
    ASSERT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
    EXPECT_FALSE(HapticFeedbackManager::UserHapticFeedbackEnable());
    HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Heavy);
    EXPECT_TRUE(Played().empty());
    // Anything but 1 means no.
    Engine::Settings::SetInt(HapticFeedbackManager::hapticFeedbackUserEnable_savekey, 2);
    EXPECT_FALSE(HapticFeedbackManager::UserHapticFeedbackEnable());
}

TEST_F(HapticsTest, ASecondManagerRemovesItself) {
    world.CreateObject("Twin").AddComponent<HapticFeedbackManager>();
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "A singleton can only be instantiated once!"));
    // The warning is expected as soon as the component is added, but the twin's object is looked
    // for only after a frame has run.
    Frames(1);
    EXPECT_EQ(world.Find("Twin"), nullptr);
    EXPECT_EQ(HapticFeedbackManager::Instance(), manager);
    // From here on manager dangles. A trigger with no instance left must simply do nothing.
    Engine::DestroyImmediate(&manager->sceneObject());
    EXPECT_EQ(HapticFeedbackManager::Instance(), nullptr);
    HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Heavy);
    EXPECT_TRUE(Played().empty());
}

TEST_F(HapticsTest, ControlsPlayTheirTypesAndTheToggleEditsTheSetting) {
    Engine::SceneObject& buttonObject = world.CreateObject("Button");
    auto& button = buttonObject.AddComponent<Engine::UI::Button>();
    // The type is assigned after the component was added to an active object, so the click has to
    // use the value held at that moment.
    buttonObject.AddComponent<UniHapticFeedback::ButtonHapticFeedback>().feedbackType =
        EHapticFeedbackType::Medium;
    button.onClick().Invoke();

    Engine::SceneObject& toggleObject = world.CreateObject("Toggle");
    auto& toggle = toggleObject.AddComponent<Engine::UI::Toggle>();
    auto& toggleHaptics =
        toggleObject.AddComponent<UniHapticFeedback::ToggleButtonHapticFeedback>();
    toggleHaptics.feedbackTypeOn = EHapticFeedbackType::Success;
    toggleHaptics.feedbackTypeOff = EHapticFeedbackType::Warning;
    toggle.SetIsOn(true);
    toggle.SetIsOn(false);
    EXPECT_EQ(Played(), (std::vector<HapticType>{HapticType::MediumImpact, HapticType::Success,
                                                 HapticType::Warning}));

    HapticFeedbackManager::SetUserHapticFeedbackEnable(false);
    Engine::SceneObject& settingObject = world.CreateObject("Setting");
    auto& setting = settingObject.AddComponent<Engine::UI::Toggle>();
    // Switched on before the component is added, while the user setting is off. Finding the toggle
    // off afterwards shows that the component brought it into line with the setting, and the next
    // change then goes the other way, from toggle to setting.
    setting.SetIsOn(true);
    settingObject.AddComponent<UniHapticFeedback::ToggleEnableHapticFeedbackButton>();
    EXPECT_FALSE(setting.isOn());
    setting.SetIsOn(true);
    EXPECT_TRUE(HapticFeedbackManager::UserHapticFeedbackEnable());

    // Once removed, the button's haptics stop listening.
    Haptics::ClearRecorded();
    // The button itself stays, so its click still fires. The user setting was turned back on just
    // above, so silence here can only come from the listener being gone.
    Engine::DestroyImmediate(buttonObject.GetComponent<UniHapticFeedback::ButtonHapticFeedback>());
    button.onClick().Invoke();
    EXPECT_TRUE(Played().empty());
}

TEST_F(HapticsTest, UnsupportedDevicesLoseTheirHapticOptions) {
    Engine::SceneObject& option = world.CreateObject("VibrationOption");
    auto& remover = world.CreateObject("Remover")
                        .AddComponent<UniHapticFeedback::DestroyWhenHapticNotSupported>();
    // Set after the component is added but before the first frame, which is when the remover acts
    // on it.
    remover.objectToDestroy = Engine::Ref<Engine::SceneObject>(&option);
    Frames(1);
    EXPECT_NE(world.Find("VibrationOption"), nullptr);

    manager->simulateHapticWithVibrationOnAndroid = false;
    // A second option and remover are used because the first pair has already been through its
    // frame with haptics supported.
    Engine::SceneObject& other = world.CreateObject("OtherOption");
    auto& second = world.CreateObject("Remover2")
                       .AddComponent<UniHapticFeedback::DestroyWhenHapticNotSupported>();
    second.objectToDestroy = Engine::Ref<Engine::SceneObject>(&other);
    Frames(1);
    EXPECT_EQ(world.Find("OtherOption"), nullptr);
    HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType::Heavy);
    EXPECT_TRUE(Played().empty());
}

// Puts the whole speed on one axis, so for values from zero up the length of the velocity equals
// speed. The collider and body stay unset; the tag test fills them in.
Engine::Collision Hit(float speed) {
    Engine::Collision collision;
    collision.relativeVelocity = {0.f, 0.f, speed};
    return collision;
}

TEST_F(HapticsTest, CollisionsPickTheFirstSpeedRangeAndWaitBetweenTriggers) {
    auto& collisions =
        world.CreateObject("Crate").AddComponent<UniHapticFeedback::CollisionHapticFeedback>();
    // No tag left out: every collision counts.
    collisions.excludeTag = true;
    using Range = UniHapticFeedback::CollisionHapticFeedback::FeedbackTypeByVelocity;
    collisions.feedbackTypesByVelocity = {
        Range{EHapticFeedbackType::Light, 0.f, 5.f},
        Range{EHapticFeedbackType::Heavy, 5.f, std::numeric_limits<float>::infinity()},
        // Never reached: an earlier range holds every speed it does.
        Range{EHapticFeedbackType::Failure, 6.f, 7.f},
    };
    collisions.OnCollisionEnter(Hit(4.9f));
    // Exactly at a range's maximum falls into the next one.
    collisions.OnCollisionEnter(Hit(5.f));
    // 6.5 lies both in the open-ended Heavy range and in Failure's 6 to 7. List order decides, so
    // Heavy plays.
    collisions.OnCollisionEnter(Hit(6.5f));
    EXPECT_FLOAT_EQ(collisions.debug_collisionVelocity, 6.5f);
    EXPECT_EQ(Played(), (std::vector<HapticType>{HapticType::LightImpact, HapticType::HeavyImpact,
                                                 HapticType::HeavyImpact}));

    Haptics::ClearRecorded();
    // No frame has run since the 6.5 hit, yet the next hit must play, so the new wait does not
    // reach back to it. The hit at about 0.3 s is dropped, and the one at about 0.6 s plays
    // because the wait runs from the last hit that played; had the dropped hit restarted it, only
    // 0.3 s would have passed.
    collisions.minDurationBetweenTrigger = 0.5f;
    collisions.OnCollisionEnter(Hit(1.f));
    Frames(3, 0.1f);
    collisions.OnCollisionEnter(Hit(1.f));
    EXPECT_EQ(Played().size(), 1u);
    Frames(3, 0.1f);
    collisions.OnCollisionEnter(Hit(1.f));
    EXPECT_EQ(Played().size(), 2u);

    collisions.active = false;
    // Ten frames make 1 s, well over the 0.5 s wait, so only the active flag can hold this hit
    // back.
    Frames(10, 0.1f);
    collisions.OnCollisionEnter(Hit(1.f));
    EXPECT_EQ(Played().size(), 2u);
}

TEST_F(HapticsTest, CollisionTagsIncludeOrExclude) {
    Engine::SceneObject& wall = world.CreateObject("Wall");
    wall.SetTag("Wall");
    auto& wallCollider = wall.AddComponent<Engine::BoxCollider>();
    // A ball whose body carries the tag, its collider on a child that does not.
    Engine::SceneObject& ball = world.CreateObject("Ball");
    ball.SetTag("Wall");
    auto& ballBody = ball.AddComponent<Engine::Rigidbody>();
    auto& ballCollider =
        world.CreateObject("Shape", &ball.transform()).AddComponent<Engine::SphereCollider>();
    auto& floorCollider = world.CreateObject("Floor").AddComponent<Engine::BoxCollider>();
    const auto on = [](Engine::Collider& collider, Engine::Rigidbody* body) {
        Engine::Collision collision = Hit(1.f);
        collision.collider = Engine::Ref<Engine::Collider>(&collider);
        collision.rigidbody = Engine::Ref<Engine::Rigidbody>(body);
        return collision;
    };
    auto& collisions =
        world.CreateObject("Car").AddComponent<UniHapticFeedback::CollisionHapticFeedback>();
    // With the default excludeTag the list names what counts: the wall by its collider's object
    // and the ball by its body's object, but not the floor. Matching on the collider alone would
    // give 1 instead of 2.
    collisions.tags = {"Wall"};
    collisions.OnCollisionEnter(on(wallCollider, nullptr));
    collisions.OnCollisionEnter(on(ballCollider, &ballBody));
    collisions.OnCollisionEnter(on(floorCollider, nullptr));
    EXPECT_EQ(Played().size(), 2u);

    Haptics::ClearRecorded();
    // The same three hits with the list reversed: the wall and the ball are left out and the floor
    // alone plays.
    collisions.excludeTag = true;
    collisions.OnCollisionEnter(on(wallCollider, nullptr));
    collisions.OnCollisionEnter(on(ballCollider, &ballBody));
    collisions.OnCollisionEnter(on(floorCollider, nullptr));
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(HapticsTest, TimedFeedbackWaitsThenRepeats) {
    auto& timed = world.CreateObject("Timed").AddComponent<UniHapticFeedback::HapticPlayTime>();
    timed.waitTime = 1.f;
    timed.loopWaitTime = 2.f;
    std::vector<int> frames;
    // Frames are run one at a time so that a growing record count can be tied to a frame number.
    // Sixty frames cover 6 s, which leaves out the next repeat at about 7 s.
    for (int frame = 1; frame <= 60; ++frame) {
        const std::size_t before = Haptics::Recorded().size();
        Frames(1, 0.1f);
        if (Haptics::Recorded().size() > before) {
            frames.push_back(frame);
        }
    }
    // About 1 s, 3 s, 5 s (float sums land a frame either side).
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0], 10, 1);
    EXPECT_NEAR(frames[1], 30, 1);
    EXPECT_NEAR(frames[2], 50, 1);

    auto& once = world.CreateObject("Once").AddComponent<UniHapticFeedback::HapticPlayTime>();
    once.loopCheck = false;
    once.waitTime = 0.2f;
    Haptics::ClearRecorded();
    // Disabled so that its repeat at about 7 s cannot add to the count during the next second.
    timed.SetEnabled(false);
    Frames(10, 0.1f);
    EXPECT_EQ(Played().size(), 1u);
    // Without looping, the component plays once and removes itself while its object stays. The
    // once reference is no longer usable by now.
    EXPECT_EQ(world.Find("Once")->GetComponent<UniHapticFeedback::HapticPlayTime>(), nullptr);
}

}  // namespace
