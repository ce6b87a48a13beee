/*
 * Drives the score, level and money managers from stored values at or near the ends of the int
 * range. Each LimitCase puts one value under one settings key, acts on it through the managers,
 * and is checked twice: for the number returned and for the number left in the settings. The
 * managers live through the whole table, so the loop resets the shared state before each case. A
 * second, smaller test checks the level text at the same ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "ProgressionFixture.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "progression/LevelManager.h"
#include "progression/MoneyManager.h"
#include "progression/ScoreDisplays.h"
#include "progression/ScoreManager.h"

// Stored values come from a file a player can edit or a long career can fill: every counter
// must stick at the ends of its range, never wrap or overflow (the Sanitize build aborts on it).
namespace {

using GameFramework::Game;
using GameFramework::SimpleGame::LevelManager;
using GameFramework::SimpleGame::ScoreManager;
using progressiontest::ProgressionTest;
using UniMoney::MoneyManager;

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Holds references to components owned by the world. The level manager is left out because the
// cases reach it through its static functions.
struct Managers {
    Game& game;
    ScoreManager& score;
    MoneyManager& money;
};

struct LimitCase {
    const char* name;
    const char* key;
    int stored;
    // Plays on the stored value; returns what the player would see.
    std::function<int(Managers&)> act;
    // For cases that ask a yes or no question this is 1 or 0, so it can differ from the stored
    // result: spending the whole purse is seen as 1 and leaves 0.
    int seen;
    int storedAfter;
};

using LimitsTest = ProgressionTest;

TEST_F(LimitsTest, StoredValuesAtTheLimitsStickThere) {
    Game& game = AddLoadedGame();
    Managers m{game, Add<ScoreManager>("Score"), Add<MoneyManager>("Money")};
    Add<LevelManager>("Levels", [](LevelManager& l) { l.levelsToSkip = {3, 5}; });
    // The cases keep bare pointers from c_str(), so these strings must outlive the table and stay
    // unchanged.
    const std::string best(ScoreManager::bestScore_saveKey);
    const std::string level(LevelManager::level_keySave);
    const std::string gems = MoneyManager::MoneyKey("Gem");
    const auto completeLevel = [](Managers& on, bool success) {
        on.game.GameStart();
        on.game.LevelCompleted(success);
        return LevelManager::Level();
    };

    const LimitCase cases[] = {
        {"best at the top, a huge game", best.c_str(), kMax,
         [](Managers& on) {
             // The first call takes the score from 0 exactly to kMax, and the second would pass it
             // by 10 and must leave it there.
             on.score.AddScore(kMax);
             on.score.AddScore(10);
             return on.score.Score();
         },
         kMax, kMax},
        {"best just below the top, beaten past it", best.c_str(), kMax - 5,
         [](Managers& on) {
             // The first call only equals the stored best. The second would reach kMax + 5 and is
             // held at kMax, still 5 above the old best, so it counts as beaten. Returning 0
             // otherwise makes the flag part of the checked number.
             on.score.AddScore(kMax - 5);
             on.score.AddScore(10);
             return on.score.HighScoreBeaten() ? on.score.Score() : 0;
         },
         kMax, kMax},
        {"best at the bottom, a score falling below it", best.c_str(), kMin,
         [](Managers& on) {
             // 0 + kMin is exactly kMin, and the further -10 must not wrap round to a large
             // positive score, which would also replace the best.
             on.score.AddScore(kMin);
             on.score.AddScore(-10);
             return on.score.Score();
         },
         kMin, kMin},
        {"level at the top, completed", level.c_str(), kMax,
         [&](Managers& on) { return completeLevel(on, true); }, kMax, kMax},
        {"level at the bottom, completed", level.c_str(), kMin,
         [&](Managers& on) { return completeLevel(on, true); }, kMin + 1, kMin + 1},
        {"level at the top, counted past skipped levels", level.c_str(), kMax,
         [](Managers&) { return LevelManager::Level_WithoutSkip(); }, kMax, kMax},
        {"level at the bottom, before every skipped level", level.c_str(), kMin,
         [](Managers&) { return LevelManager::Level_WithoutSkip(); }, kMin, kMin},
        {"level at the top, seeding its content", level.c_str(), kMax,
         [](Managers&) {
             // The level without skips is kMax here too, so base plus level is 2 * 2147483647 =
             // 4294967294, which is 0xFFFFFFFE and fits 32 unsigned bits. The sum must therefore
             // not be made in int. Equal first draws show that both seeds are the same.
             LevelManager::SetRandomSeedToLevelIndex_WithoutSkip(kMax);
             const int drawn = Engine::Random::Range(0, 1 << 30);
             // The seed wraps as a bit pattern: kMax + kMax.
             Engine::Random::InitState(std::uint32_t{0xFFFFFFFE});
             return drawn == Engine::Random::Range(0, 1 << 30) ? 1 : 0;
         },
         1, kMax},
        {"money at the top, earning more", gems.c_str(), kMax,
         [](Managers& on) {
             on.money.AddMoney("Gem", 1);
             return MoneyManager::GetMoney("Gem");
         },
         kMax, kMax},
        {"money at the bottom, losing more", gems.c_str(), kMin,
         [](Managers& on) {
             on.money.AddMoney("Gem", -1);
             return MoneyManager::GetMoney("Gem");
         },
         kMin, kMin},
        {"money at the bottom, earning the most", gems.c_str(), kMin,
         [](Managers& on) {
             // kMin + kMax is -1, well inside the range, so the limit must act on the true sum and
             // not merely because both operands are extreme.
             on.money.AddMoney("Gem", kMax);
             return MoneyManager::GetMoney("Gem");
         },
         -1, -1},
        {"money at the top, spent whole", gems.c_str(), kMax,
         [](Managers& on) { return on.money.TryUseMoney("Gem", kMax, false) ? 1 : 0; }, 1, 0},
        {"money at the bottom, spending what is left", gems.c_str(), kMin,
         [](Managers& on) { return on.money.TryUseMoney("Gem", 5, true) ? 1 : 0; }, 0, kMin},
        {"money at the top, a request at the bottom", gems.c_str(), kMax,
         [](Managers& on) { return on.money.TryUseMoney("Gem", kMin, true) ? 1 : 0; }, 0, kMax},
    };
    for (const LimitCase& c : cases) {
        // The order matters: clearing removes what the previous case stored, restarting brings the
        // score back to 0, and the value under test goes in last so that neither step can alter
        // it. It is written past the managers, so they have to read the settings when a case acts.
        Engine::Settings::DeleteAll();
        game.Restart();  // score 0, as at the start of every game
        Engine::Settings::SetInt(c.key, c.stored);
        EXPECT_EQ(c.act(m), c.seen) << c.name;
        EXPECT_EQ(Engine::Settings::GetInt(c.key), c.storedAfter) << c.name;
    }
}

TEST(LimitsLabels, LevelLabelsShowTheWholeRange) {
    // A negative number gets no zero padding, so -1 gives "Level -1" and not "Level -01". kMin has
    // no positive counterpart in int, so a label made by negating the number would overflow.
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(kMax), "Level 2147483647");
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(kMin), "Level -2147483648");
    EXPECT_EQ(GameFramework::SimpleGame::LevelLabel(-1), "Level -1");
}

}  // namespace
