/*
 * Checks how a GameScreenButton turns presses into game starts and restarts, and which of its
 * shared events it raises. The fixture puts a game on its cover, and each test creates the button
 * itself. Press and Release go through the event system like a real pointer, while TriggerDown and
 * TriggerUp call the button directly. Four counters follow the events, so tests can compare
 * presses in general with those made during play.
 */
#include <gtest/gtest.h>

#include "RecordingBehaviour.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "framework/Game.h"
#include "framework/GameScreenButton.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Screen.h"

namespace {

using Engine::LogType;
using Engine::ScopedConnection;
using Engine::Vector2;
using frameworktest::FrameworkTest;
using GameFramework::EGameRestartMode;
using GameFramework::EGameState;
using GameFramework::Game;
using GameFramework::GameScreenButton;

// A game on its cover and a screen button over a canvas, pressed through the event system.
class GameScreenButtonTest : public FrameworkTest {
protected:
    GameScreenButtonTest()
        : game(MakeGame()),
          events(
              Engine::UI::CreateEventSystemObject(world).GetComponent<Engine::UI::EventSystem>()),
          canvas(Engine::UI::CreateCanvasObject(world)) {
        // Keeps real input out, so pointer events come only from Press and Release.
        events->SetUsesInput(false);
        game.restartMode = EGameRestartMode::ManagedRestart;
        game.CallFirstLoadGame();
        // The events belong to the class, not to one button, so handlers can be added before a
        // button exists. The scoped connections end with the fixture, whose counters the handlers
        // use.
        hooks.emplace_back(GameScreenButton::onDown, [this] { ++downs; });
        hooks.emplace_back(GameScreenButton::onUp, [this] { ++ups; });
        hooks.emplace_back(GameScreenButton::onDownDuringGamePlay, [this] { ++playDowns; });
        hooks.emplace_back(GameScreenButton::onUpDuringGamePlay, [this] { ++playUps; });
    }

    GameScreenButton& Button() { return GameFramework::CreateGameScreenButtonObject(canvas); }
    void Press() { events->PointerDown(1, Center()); }
    void Release() { events->PointerUp(1, Center()); }
    static Vector2 Center() { return Engine::UI::ScreenSize() * 0.5f; }

    Game& game;
    Engine::UI::EventSystem* events;
    Engine::SceneObject& canvas;
    std::vector<ScopedConnection<>> hooks;
    int downs = 0, ups = 0, playDowns = 0, playUps = 0;
};

TEST_F(GameScreenButtonTest, PressOnTheCoverStartsTheGame) {
    auto& button = Button();
    Press();
    EXPECT_TRUE(button.Pressed());
    EXPECT_EQ(game.State(), EGameState::Play);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(playDowns, 0);  // the game was on the cover when pressed
    Release();
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(ups, 1);
    // The press started the game, so the matching release already falls into play. After one full
    // click the play counters stand at 0 and 1, after the second at 1 and 2.
    EXPECT_EQ(playUps, 1);
    Press();
    Release();
    EXPECT_EQ(playDowns, 1);
    EXPECT_EQ(playUps, 2);
}

TEST_F(GameScreenButtonTest, ClickToStartStartsOnRelease) {
    auto& button = Button();
    button.clickToStart = true;
    Press();
    EXPECT_EQ(game.State(), EGameState::Cover);
    Release();
    EXPECT_EQ(game.State(), EGameState::Play);
    // A release without a press on the cover starts nothing.
    game.Restart();
    // Calls the button directly, so no press comes before this release.
    button.TriggerUp();
    EXPECT_EQ(game.State(), EGameState::Cover);
}

TEST_F(GameScreenButtonTest, RestartNeedsAPressAndReleaseAfterTheDelay) {
    auto& button = Button();
    button.handleRestart = true;
    auto& b = MakeBehaviour("b");
    Press();
    Release();
    game.LevelCompleted(true);
    // Pressed too early: the release does not restart, even once the delay has passed.
    Press();
    // Lets 5 * 0.04 = 0.2 seconds pass while the button is held. What counts is when the press
    // began, not when it ended.
    Frames(5, 0.04f);
    Release();
    EXPECT_EQ(game.State(), EGameState::LevelCompleted);
    Press();
    Release();
    EXPECT_EQ(game.State(), EGameState::Cover);
    // The managed restart ends the old round without a scene reload, hence "false" below, and then
    // loads the game again in the same objects.
    EXPECT_EQ(b.events.back(), "LoadGame");
    EXPECT_EQ(b.Count("LoadGameEnd(false)"), 1);
}

TEST_F(GameScreenButtonTest, WithoutHandleRestartItNeverRestarts) {
    Button();
    Press();
    Release();
    game.GameOver();
    // The same wait as in the restart test, so the delay cannot be what prevents a restart here.
    Frames(5, 0.04f);
    Press();
    Release();
    EXPECT_EQ(game.State(), EGameState::GameOver);
}

TEST_F(GameScreenButtonTest, PressHeldWhenTheButtonAppearsIsIgnored) {
    // Set before the button is created, because the button notes a held press when it appears.
    Engine::Input::SetMouseButton(0, true);
    auto& button = Button();
    Engine::Input::SetMouseButton(0, false);
    // This press is swallowed although the mouse is already up: no event, no start. Only one press
    // is lost, as the next one starts the game.
    button.TriggerDown();
    EXPECT_EQ(game.State(), EGameState::Cover);
    EXPECT_EQ(downs, 0);
    Press();
    EXPECT_EQ(game.State(), EGameState::Play);
    EXPECT_EQ(downs, 1);
}

TEST_F(GameScreenButtonTest, SecondButtonWarnsAndRemovesItself) {
    auto& first = Button();
    // Held as a Ref because the second object is destroyed during the test.
    Engine::Ref<Engine::SceneObject> second(Button().sceneObject());
    EXPECT_TRUE(log().Contains(LogType::Warning, "A singleton can only be instantiated once!"));
    // The warning comes at creation, but the removal is checked after a frame. The first button
    // remains the instance throughout.
    Frames(1);
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(GameScreenButton::Instance(), &first);
}

}  // namespace
