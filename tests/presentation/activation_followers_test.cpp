/*
 * Checks components that follow some outside state and turn it into an activator index, a visible
 * object, a text, an alpha or a running effect. The sources are the game's phase, the use of
 * levels, the selected language, the debug switch, a toggle and passing time. A typical test
 * builds the source and the targets, adds the follower with its fields already set, then changes
 * the source and reads the targets. Some followers react within the changing call and others need
 * a frame, so the places where Frames is called, or left out, are part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activation_fixture.h"
#include "anim/ShineEffect.h"
#include "engine/Random.h"
#include "framework/Game.h"
#include "localisation_fixture.h"
#include "presentation/activation/ActivatorDrivers.h"
#include "presentation/activation/AlphaLinks.h"
#include "presentation/activation/DebugSwitches.h"
#include "presentation/activation/GameStateActivators.h"
#include "presentation/activation/UIShinyEffectRandomiser.h"
#include "progression/LevelManager.h"
#include "render/Material.h"
#include "render/Renderer.h"
#include "ui/CanvasGroup.h"
#include "ui/Image.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

using namespace UniActivation;
using namespace GameFramework::SimpleGame;
using activationtest::ActivationTest;
using activationtest::RecordingController;
using GameFramework::Game;

namespace {

// ---- game state ----

class GameStateActivatorTest : public ActivationTest {
protected:
    // The game is loaded before the activator and any follower exist, so a follower finds a game
    // to read from the moment it is created.
    GameStateActivatorTest() {
        game = &world.CreateObject("Game").AddComponent<Game>();
        game->restartMode = GameFramework::EGameRestartMode::ManagedRestart;
        game->CallFirstLoadGame();
        // The order of the names fixes the indices the tests expect: Cover 0, Play 1, GameOver 2,
        // Completed 3. Each screen becomes a group of its own below, so one index stands for one
        // screen.
        for (const char* name : {"Cover", "Play", "GameOver", "Completed"}) {
            screens.push_back(&Controller(name, false));
        }
        std::vector<std::vector<ActivationControllerBase*>> groups;
        for (auto* s : screens) {
            groups.push_back({s});
        }
        activator = &ActivatorOf(groups, 0);
    }
    template <class T>
    T& Follower() {
        // Gives the follower an object of its own, so several can be attached to the same
        // activator and destroyed separately. The activator is set before the creation handler
        // runs, because a follower may select an index right there.
        return Add<T>("Follower", [&](T& f) { f.activator = activator; });
    }
    // Reads the controllers in index order. Comparing the whole list also catches a screen that
    // was left on beside the right one, which SelectedIndex alone would miss.
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (auto* s : screens) {
            out.push_back(s->Active());
        }
        return out;
    }

    Game* game = nullptr;
    std::vector<RecordingController*> screens;
    Activator* activator = nullptr;
};

TEST_F(GameStateActivatorTest, GameStateIndexFollowsCoverPlayAndTheEnds) {
    Follower<ActivatorController_GameState>();
    EXPECT_EQ(activator->SelectedIndex(), 0);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false, false}));

    // No frames run in this test: the index has to change within the game's own calls.
    game->GameStart();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false, false}));
    game->GameOver();
    EXPECT_EQ(activator->SelectedIndex(), 2);
    game->LevelCompleted(false);  // completion wins over game over
    EXPECT_EQ(activator->SelectedIndex(), 3);
    // Restart has to clear both the game over and the completion set above, since either one would
    // keep the index away from 0.
    game->Restart();
    EXPECT_EQ(activator->SelectedIndex(), 0);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(GameStateActivatorTest, FollowerCreatedDuringPlayStartsThereAtOnce) {
    // The start has already happened when the follower appears, so it cannot wait for a
    // notification and must read the game's current state.
    game->GameStart();
    Follower<ActivatorController_GameState>();
    EXPECT_EQ(activator->SelectedIndex(), 1);
}

TEST_F(GameStateActivatorTest, GamePlayAndSuccessIndices) {
    // One row gives the calls to make after a restart and the two indices expected. `play` is 1
    // only while the game is started and neither over nor completed; `succeeded` is 1 only after a
    // completion with success. The last two rows differ in `success` alone: false gives 0 and 0,
    // true gives 0 and 1.
    struct Case {
        bool start, over, completed, success;
        int play, succeeded;
    };
    const Case cases[] = {{false, false, false, false, 0, 0},
                          {true, false, false, false, 1, 0},
                          {true, true, false, false, 0, 0},
                          {true, false, true, false, 0, 0},
                          {true, false, true, true, 0, 1}};
    for (const Case& c : cases) {
        // Drops what the row before left behind, such as the game over of the third row, which
        // would otherwise spoil the fourth.
        game->Restart();
        if (c.start) {
            game->GameStart();
        }
        if (c.over) {
            game->GameOver();
        }
        if (c.completed) {
            game->LevelCompleted(c.success);
        }
        // Both followers drive the same activator, so its selected index would mix their answers.
        // The test asks each for its CurrentIndex instead.
        auto& play = Follower<ActivatorController_GamePlay>();
        auto& success = Follower<ActivatorController_LevelCompletedSuccess>();
        EXPECT_EQ(play.CurrentIndex(), c.play);
        EXPECT_EQ(success.CurrentIndex(), c.succeeded);
        // Removes the pair before the next row, so that old followers do not keep steering the
        // shared activator during its calls.
        world.DestroyImmediate(play.sceneObject());
        world.DestroyImmediate(success.sceneObject());
    }
}

TEST_F(ActivationTest, WithoutAGameTheStateIndexIsCover) {
    RecordingController& a = Controller("A", false);
    RecordingController& b = Controller("B", true);
    // Starts on B, so that ending on index 0 proves the follower chose it and not the initial
    // setting.
    Activator& activator = ActivatorOf({{&a}, {&b}}, 1);
    Add<ActivatorController_GameState>(
        "Follower", [&](ActivatorController_GameState& f) { f.activator = &activator; });
    EXPECT_EQ(activator.SelectedIndex(), 0);
    EXPECT_TRUE(a.Active());
    EXPECT_FALSE(b.Active());
}

TEST_F(ActivationTest, LevelingActivatorFollowsWhetherLevelsAreUsed) {
    // Levels in use give index 0, otherwise 1. As the activator starts at 0, it is the second
    // round that shows a change being made.
    for (const bool leveling : {true, false}) {
        RecordingController& a = Controller("A", false);
        RecordingController& b = Controller("B", false);
        Activator& activator = ActivatorOf({{&a}, {&b}}, 0);
        auto& follower = Add<LevelingActivator>(
            "Follower", [&](LevelingActivator& l) { l.activator = &activator; });
        // Added after the follower, so that the follower is already listening when the
        // announcement comes.
        auto& levels = Add<LevelManager>("Levels", [&](LevelManager& m) { m.leveling = leveling; });
        Frames(1);  // the level manager announces it when it starts
        EXPECT_EQ(activator.SelectedIndex(), leveling ? 0 : 1) << leveling;
        // Both rounds share one world, so everything built here is removed before the next; a
        // remaining level manager or follower could disturb it. The casts give the different
        // component types one common pointer type for the list.
        for (Engine::Component* c :
             {static_cast<Engine::Component*>(&a), static_cast<Engine::Component*>(&b),
              static_cast<Engine::Component*>(&activator),
              static_cast<Engine::Component*>(&follower),
              static_cast<Engine::Component*>(&levels)}) {
            world.DestroyImmediate(c->sceneObject());
        }
    }
}

// ---- language ----

class LocalizedActivatorTest : public UniLocalisation::Testing::LocalisationTest {
protected:
    // Builds the activator by hand in the same way as ActivationTest::Add, which this fixture does
    // not inherit: the object stays inactive until the fallback and the items are set, and
    // switching it on then applies the language.
    LocalizedActivator& Make() {
        auto& object = world.CreateObject("Flags");
        object.SetActive(false);
        auto& activator = object.AddComponent<LocalizedActivator>();
        activator._fallbackGo = &fallback;
        activator._items = {{&english, "en"}, {&french, "fr"}};
        object.SetActive(true);
        return activator;
    }
    // The order is English, French, fallback, and the expected lists below rely on it.
    std::vector<bool> Shown() const {
        return {english.activeSelf(), french.activeSelf(), fallback.activeSelf()};
    }
    Engine::SceneObject& english = world.CreateObject("English");
    Engine::SceneObject& french = world.CreateObject("French");
    Engine::SceneObject& fallback = world.CreateObject("Fallback");
};

TEST_F(LocalizedActivatorTest, ShowsTheSelectedLanguageOrTheFallback) {
    UniLocalisation::Language& language = MakeLanguage(EnglishFrenchGerman());
    // Chosen before the activator exists, so the first result comes from reading the current
    // language. The later selections have to arrive by themselves, as Apply is not called in
    // between.
    language.SetSelectedLanguageCode("fr");
    Make();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));

    // German is selected but has no entry in the items, so the fallback is shown.
    language.SetSelectedLanguageCode("de");
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    language.SetSelectedLanguageCode("en");
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
}

TEST_F(LocalizedActivatorTest, WithoutALanguageOnlyTheFallbackShows) {
    Make();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
}

TEST_F(LocalizedActivatorTest, CodesMatchExactlyAndAnObjectListedTwiceEndsShown) {
    UniLocalisation::Language& language = MakeLanguage(EnglishFrenchGerman());
    language.SetSelectedLanguageCode("fr");
    LocalizedActivator& activator = Make();
    // With "fr" selected, "FR" differs in case and leaves English hidden. French matches in the
    // second entry, and the third, which does not match, must not hide it again. The fallback
    // stays hidden because one entry matched.
    activator._items = {{&english, "FR"}, {&french, "fr"}, {&french, "en"}};
    // Replacing the items does not update the objects by itself, so they are applied explicitly.
    activator.Apply();
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
}

// ---- debug switches ----

class DebugTest : public ActivationTest {
protected:
    DebugActivator& Follower(Activator& activator) {
        return Add<DebugActivator>("DebugFollower",
                                   [&](DebugActivator& d) { d.activator = &activator; });
    }
};

TEST_F(DebugTest, WithoutAManagerDebugObjectsAreHiddenAndActivatorsShowZero) {
    RecordingController& normal = Controller("Normal", true);
    RecordingController& debug = Controller("Debug", false);
    // Starts on the debug group, so index 0 can only come from the follower finding debug off.
    Activator& activator = ActivatorOf({{&normal}, {&debug}}, 1);
    Follower(activator);
    auto& onlyInDebug = Add<Debug_ActivateOnlyInDebug>("DebugOnly");
    EXPECT_FALSE(DebugManager::DebugEnabled());
    EXPECT_EQ(activator.SelectedIndex(), 0);
    EXPECT_FALSE(onlyInDebug.sceneObject().activeSelf());
}

TEST_F(DebugTest, ClearingTheSwitchHidesFromTheNextFrameOn) {
    auto& manager = Add<DebugManager>("Debug");
    RecordingController& normal = Controller("Normal", true);
    RecordingController& debug = Controller("Debug", false);
    Activator& activator = ActivatorOf({{&normal}, {&debug}}, 0);
    Follower(activator);
    auto& onlyInDebug = Add<Debug_ActivateOnlyInDebug>("DebugOnly");
    EXPECT_TRUE(DebugManager::DebugEnabled());
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_TRUE(onlyInDebug.sceneObject().activeSelf());

    // Writing the field changes nothing at once, which the next line confirms; the followers pick
    // up the new value during the following frame.
    manager.debugEnabled = false;
    EXPECT_TRUE(onlyInDebug.sceneObject().activeSelf());
    Frames(1);
    EXPECT_FALSE(onlyInDebug.sceneObject().activeSelf());
    EXPECT_EQ(activator.SelectedIndex(), 0);

    // The object is inactive by now and must still come back, so noticing the switch cannot depend
    // on that object being active.
    manager.debugEnabled = true;
    Frames(1);
    EXPECT_TRUE(onlyInDebug.sceneObject().activeSelf());
}

TEST_F(DebugTest, DisabledOrBuildForbiddenManagerMeansNoDebug) {
    auto& manager = Add<DebugManager>("Debug");
    manager.forceUseDebugInBuild = false;
    EXPECT_FALSE(DebugManager::DebugEnabled());
    // Allowed again, so that the next check fails for the disabled component alone and not for the
    // build flag.
    manager.forceUseDebugInBuild = true;
    manager.SetEnabled(false);
    EXPECT_FALSE(DebugManager::DebugEnabled());
    auto& onlyInDebug = Add<Debug_ActivateOnlyInDebug>("DebugOnly");
    EXPECT_FALSE(onlyInDebug.sceneObject().activeSelf());

    // A second manager is reported in the log and does not replace the first, even though the
    // first is disabled at this point.
    Add<DebugManager>("Twin");
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "A singleton can only be instantiated once!"));
    EXPECT_EQ(DebugManager::Instance(), &manager);
    // Destroying the registered manager leaves Instance null; the twin does not move into its
    // place.
    world.DestroyImmediate(manager.sceneObject());
    EXPECT_EQ(DebugManager::Instance(), nullptr);
}

TEST(DebugPlayTimeFormat, RoundsAndPutsAColonBeforeTheLastTwoDigits) {
    // The value is rounded and its digits are split, not converted to minutes: 83.4 becomes 83 and
    // reads "0:83", while 125.2 becomes 125 and reads "1:25". Rounding comes before the split, so
    // 99.5 turns into 100 and reads "1:00". Small values are padded to three digits, so 5 reads
    // "0:05".
    const std::pair<float, const char*> cases[] = {
        {83.4f, "0:83"}, {125.2f, "1:25"}, {0.f, "0:00"},        {5.f, "0:05"},
        {99.5f, "1:00"}, {0.49f, "0:00"},  {12345.4f, "123:45"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Debug_PlayTime::Format(value), text) << value;
    }
}

TEST_F(ActivationTest, PlayTimeTextShowsTheGamesPlayTime) {
    auto& game = world.CreateObject("Game").AddComponent<Game>();
    game.CallFirstLoadGame();
    game.GameStart();
    auto& object = world.CreateObject("PlayTime");
    auto& text = object.AddComponent<Engine::UI::Text>();
    Add<Debug_PlayTime>(object, [&](Debug_PlayTime& p) { p.textComponent = &text; });
    // 50 frames of 0.02 s make about 1 s, which rounds to "0:01". The fixed text is checked as
    // well, because comparing with the game's own time would also pass if that time stood still at
    // zero.
    Frames(50, 0.02f);
    EXPECT_EQ(text.text(), Debug_PlayTime::Format(game.PlayTime()));
    EXPECT_EQ(text.text(), "0:01");
}

// ---- toggles ----

TEST_F(ActivationTest, ToggleOnItsObjectDrivesTheActivator) {
    RecordingController& off = Controller("Off", false);
    RecordingController& on = Controller("On", false);
    Activator& activator = ActivatorOf({{&off}, {&on}}, 0);
    auto& object = world.CreateObject("Sound");
    auto& toggle = object.AddComponent<Engine::UI::Toggle>();
    // Switched on silently before the component is added, so index 1 must come from reading the
    // toggle at the start. The later SetIsOn(false) covers the notification.
    toggle.SetIsOnWithoutNotify(true);
    Add<ToggleButton_ControlActivator>(
        object, [&](ToggleButton_ControlActivator& t) { t.activator = &activator; });
    EXPECT_EQ(activator.SelectedIndex(), 1);
    toggle.SetIsOn(false);
    EXPECT_EQ(activator.SelectedIndex(), 0);
    EXPECT_TRUE(off.Active());
    // The toggle goes while the component listening to it stays. The frame after it has no
    // expectation of its own and just has to run through.
    world.DestroyImmediate(toggle);
    Frames(1);
}

// ---- alpha links ----

TEST_F(ActivationTest, AlphaLinksCarryAFadingPanelsAlphaOnEveryLateFrame) {
    auto& panel = world.CreateObject("Panel");
    auto& group = panel.AddComponent<Engine::UI::CanvasGroup>();
    // The badge is a child of the panel, so the panel's group alpha also fades it: 0.4 from the
    // group times 0.5 from its own colour gives the 0.2 expected on the second car.
    auto& child = world.CreateObject("Badge", &panel.transform());
    auto& badge = child.AddComponent<Engine::UI::Image>();
    auto& otherGroup = world.CreateObject("Other").AddComponent<Engine::UI::CanvasGroup>();
    // Both cars use this one material, which lets the test tell a change to a renderer's own
    // material from a change to the shared one.
    auto& shared = world.CreateAsset<Engine::Material>();
    shared.SetColor(Engine::Color{0.1f, 0.2f, 0.3f, 1.f});
    auto& carFromGroup = world.CreateObject("Car").AddComponent<Engine::MeshRenderer>();
    auto& carFromBadge = world.CreateObject("Car2").AddComponent<Engine::MeshRenderer>();
    carFromGroup.SetSharedMaterial(&shared);
    carFromBadge.SetSharedMaterial(&shared);

    auto& links = world.CreateObject("Links");
    links.AddComponent<LinkCanvasGroupAlphaToRendererMaterialAlpha>().canvasGroupFrom = &group;
    // The null entry checks that a gap in the list is skipped.
    links.GetComponent<LinkCanvasGroupAlphaToRendererMaterialAlpha>()->renderers = {&carFromGroup,
                                                                                    nullptr};
    auto& toGroup = links.AddComponent<LinkCanvasRendererAlphaToCanvasGroupAlpha>();
    toGroup.canvasFrom = &badge;
    toGroup.canvasGroupTo = &otherGroup;
    // A plain product of the badge's 0.5 and this scale would be 0.25. The expected 0.75 fits 1 -
    // (1 - 0.5) * 0.5, where the scale shrinks the distance from fully opaque.
    toGroup.scale = 0.5f;
    auto& toRenderer = links.AddComponent<LinkCanvasRendererAlphaToRendererMaterialAlpha>();
    toRenderer.canvasRendererFrom = &badge;
    toRenderer.renderers = {&carFromBadge};

    group.SetAlpha(0.4f);
    badge.SetColor(Engine::Color{1.f, 1.f, 1.f, 0.5f});
    Frames(1);
    // Alpha changes on the renderer's own material while the green of 0.2 is kept. The shared
    // material stays at 1, so other users of it do not fade along.
    const Engine::Color own = carFromGroup.material()->color();
    EXPECT_FLOAT_EQ(own.a, 0.4f);
    EXPECT_FLOAT_EQ(own.g, 0.2f);
    EXPECT_FLOAT_EQ(shared.color().a, 1.f);
    EXPECT_FLOAT_EQ(otherGroup.alpha(), 0.75f);
    EXPECT_FLOAT_EQ(carFromBadge.material()->color().a, 0.2f);
}

// ---- shine ----

TEST_F(ActivationTest, ShineRandomiserPlaysItsEffectsOneAfterAnother) {
    Engine::Random::InitState(7);
    auto& root = world.CreateObject("Buttons");
    std::vector<Engine::ShineEffect*> effects;
    for (const char* name : {"A", "B"}) {
        auto& object = world.CreateObject(name, &root.transform());
        object.AddComponent<Engine::UI::Image>();
        effects.push_back(&object.AddComponent<Engine::ShineEffect>());
    }
    auto& randomiser = Add<UIShinyEffectRandomiser>(root, [](UIShinyEffectRandomiser& r) {
        // Equal minimum and maximum take the chance out of the times, so the frame counts below
        // can be exact.
        r.loopDelayMin = r.loopDelayMax = 0.1f;
        r.durationMin = r.durationMax = 0.4f;
        r.delayBetweenEffectsInDurationPercent = 0.5f;
        // Collects the effects under the root, so the children must be in place before this runs;
        // the size check after it confirms that both were found.
        r.AutoFill();
    });
    ASSERT_EQ(randomiser.uiShinyEffects.size(), 2u);

    // The loop delay of 0.1 s less one frame of 0.02 s leaves 0.08 s. Four more frames use that up
    // and the first effect starts. The second follows after half a duration, 0.5 * 0.4 = 0.2 s,
    // which is ten frames.
    Frames(1, 0.02f);
    EXPECT_FLOAT_EQ(randomiser.RemainingTimeBeforeNextPlay(), 0.08f);
    Frames(4, 0.02f);
    EXPECT_FLOAT_EQ(randomiser.CurrentPlayDuration(), 0.4f);
    EXPECT_TRUE(effects[0]->isPlaying());
    EXPECT_FALSE(effects[1]->isPlaying());
    // The duration is written to the second effect before its turn comes.
    EXPECT_FLOAT_EQ(effects[1]->duration, 0.4f);
    Frames(10, 0.02f);  // 0.2 s later: the second starts
    EXPECT_TRUE(effects[1]->isPlaying());
}

TEST_F(ActivationTest, ShineRandomiserLeavesTheGamesSeededSequenceAlone) {
    Engine::Random::InitState(11);
    // Taking the value moves the sequence on, so the seed is set again to put it back at the
    // start.
    const float expected = Engine::Random::Value();
    Engine::Random::InitState(11);
    auto& root = world.CreateObject("Button");
    root.AddComponent<Engine::UI::Image>();
    root.AddComponent<Engine::ShineEffect>();
    auto& randomiser = Add<UIShinyEffectRandomiser>(root, [](UIShinyEffectRandomiser& r) {
        r.loopDelayMin = 0.05f;
        r.loopDelayMax = 0.15f;
        r.AutoFill();
    });
    // 1 s is well beyond the longest loop delay of 0.15 s, so the randomiser has drawn its values
    // and played.
    Frames(50, 0.02f);
    EXPECT_GT(randomiser.CurrentPlayDuration(), 0.f) << "it played meanwhile";
    // The first value after the seed must still be the next one, which holds only if the
    // randomiser did not draw from this sequence.
    EXPECT_EQ(Engine::Random::Value(), expected);
}

}  // namespace
