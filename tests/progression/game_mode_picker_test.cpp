/*
 * Checks that toggles choose the game mode and that a change of mode restarts the game. Switching
 * a toggle on makes its SelectModeRadioButton set the mode on the GameModeManager, whose change
 * then reaches the RestartOnGameModeChange component. The first test puts a counter in place of
 * the restart, and the second lets the real restart run and watches the game's load serial.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgressionFixture.h"
#include "progression/GameModeManager.h"
#include "progression/GameModePicker.h"
#include "ui/Toggle.h"

namespace {

using GameFramework::SimpleGame::GameMode::RestartOnGameModeChange;
using GameFramework::SimpleGame::GameMode::SelectModeRadioButton;
using progressiontest::ProgressionTest;
using UniGameMode::GameModeManager;

// Counts the restarts it would make.
class CountingRestart : public RestartOnGameModeChange {
public:
    int restarts = 0;

protected:
    // Does not call the base handler, so the first test can count changes without a Game in the
    // world.
    void OnGameModeChange() override { ++restarts; }
};

class GameModePickerTest : public ProgressionTest {
protected:
    Engine::UI::Toggle& AddToggle(const std::string& mode, Engine::UI::ToggleGroup& group) {
        auto& object = world.CreateObject("Mode" + mode);
        object.SetActive(false);
        auto& toggle = object.AddComponent<Engine::UI::Toggle>();
        // Group and mode are both set before activation, so the button starts with its final
        // setup.
        toggle.SetGroup(&group);
        object.AddComponent<SelectModeRadioButton>().gameMode = mode;
        object.SetActive(true);
        return toggle;
    }
};

TEST_F(GameModePickerTest, TheCurrentModeIsOnAndPickingAnotherRestartsOnce) {
    // The manager is created before the toggles, so they can take their on state from the current
    // mode as they are built.
    auto& modes =
        Add<GameModeManager>("Modes", [](GameModeManager& m) { m.defaultGameMode = "Classic"; });
    auto& restart = world.CreateObject("Restart").AddComponent<CountingRestart>();
    auto& group = world.CreateObject("Group").AddComponent<Engine::UI::ToggleGroup>();
    auto& classic = AddToggle("Classic", group);
    auto& royale = AddToggle("BattleRoyale", group);
    EXPECT_TRUE(classic.isOn());
    EXPECT_FALSE(royale.isOn());

    classic.SetIsOn(true);  // the current mode again: nothing new
    EXPECT_EQ(restart.restarts, 0);

    royale.SetIsOn(true);
    EXPECT_EQ(modes.GameMode(), "BattleRoyale");
    EXPECT_FALSE(classic.isOn());  // the group keeps one on
    EXPECT_EQ(restart.restarts, 1);
}

TEST_F(GameModePickerTest, TheBaseRestartsTheGame) {
    auto& game = AddLoadedGame();
    auto& modes = Add<GameModeManager>("Modes");
    world.CreateObject("Restart").AddComponent<RestartOnGameModeChange>();
    const std::uint64_t before = game.LoadSerial();
    modes.SetGameMode("BattleRoyale");
    EXPECT_GT(game.LoadSerial(), before);
}

}  // namespace
