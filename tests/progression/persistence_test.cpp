/*
 * Checks that progress saved by one run of the program is found by the next. ProgramRun opens the
 * settings file and builds the world in its constructor and takes both down in its destructor, so
 * each block of the test is one start and exit on the same file. The first run makes progress, the
 * second confirms it and plays a worse game, and the third confirms that this changed nothing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "progression/LevelManager.h"
#include "progression/MoneyManager.h"
#include "progression/ScoreManager.h"
#include "testing/WorldFixture.h"

namespace {

using GameFramework::Game;
using GameFramework::SimpleGame::LevelManager;
using GameFramework::SimpleGame::ScoreManager;
using UniMoney::MoneyManager;

// One run of the program: a settings file, a world with a game and the three managers.
struct ProgramRun {
    explicit ProgramRun(const std::filesystem::path& file) {
        // The settings must be open before the managers are created, since the money grant reads
        // and writes them at that moment. The game is loaded last, when the managers are there to
        // react.
        Engine::Settings::Open(file);
        world = std::make_unique<Engine::World>();
        game = &world->CreateObject("Game").AddComponent<Game>();
        score = &world->CreateObject("Score").AddComponent<ScoreManager>();
        world->CreateObject("Levels").AddComponent<LevelManager>();
        auto& moneyObject = world->CreateObject("Money");
        moneyObject.SetActive(false);
        money = &moneyObject.AddComponent<MoneyManager>();
        money->startMoneyValues = {{"Gem", 50}};
        moneyObject.SetActive(true);
        game->CallFirstLoadGame();
    }
    ~ProgramRun() {
        // The world goes first, while the settings are still open for components that are shutting
        // down. Closing last lets the next run open the same file.
        world->Quit();
        world.reset();
        Engine::Settings::Close();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::unique_ptr<Engine::World> world;
    // These point to components owned by world and dangle once it is reset.
    Game* game = nullptr;
    ScoreManager* score = nullptr;
    MoneyManager* money = nullptr;
};

TEST(ProgressionPersistenceTest, BestScoreLevelAndMoneySurviveARestart) {
    Engine::ScopedLogCapture capture;
    Testing::TempDir dir;
    const auto file = dir.path() / "settings.db";
    {
        ProgramRun first(file);
        EXPECT_EQ(MoneyManager::GetMoney("Gem"), 50);
        first.game->GameStart();
        first.score->AddScore(12);
        first.game->LevelCompleted(true);
        // Spends the whole grant of 50. A stored amount of 0 must stay distinct from a currency
        // that was not granted yet.
        EXPECT_TRUE(first.money->TryUseMoney("Gem", 50, false));
        first.money->AddMoney("Coin", 3);
    }
    {
        ProgramRun second(file);
        EXPECT_EQ(second.score->Score(), 0);
        EXPECT_EQ(second.score->BestScore(), 12);
        EXPECT_EQ(LevelManager::Level(), 2);
        // Spent to zero: the starting grant is not given again.
        EXPECT_EQ(MoneyManager::GetMoney("Gem"), 0);
        EXPECT_EQ(MoneyManager::GetMoney("Coin"), 3);
        second.game->GameStart();
        // 5 is below the best of 12 and the level fails, so neither stored value may move.
        second.score->AddScore(5);
        second.game->LevelCompleted(false);
    }
    {
        ProgramRun third(file);
        EXPECT_EQ(third.score->BestScore(), 12);
        EXPECT_EQ(LevelManager::Level(), 2);
    }
    EXPECT_FALSE(capture.sink().ContainsSubstring(Engine::LogType::Error, ""));
}

}  // namespace
