#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ClassicMatchFixture.h"
#include "engine/Settings.h"
#include "gameplay/volteka/GameScoreManager.h"

// The stored best is a running total of every match's points, so a long career (or an edited
// settings file) brings it to the top of its range: a match played there must keep it at the
// top, not wrap it round (the Sanitize build aborts on the overflow itself).
namespace {

using ClassicTesting::ClassicMatchTest;
using State = GameplayManagerVolteka::State;

constexpr int kMax = std::numeric_limits<int>::max();

struct StoredBestCase {
    const char* name;
    int storedBest;
    // AI cars that fall before the local car; all three: the local car wins.
    int aiOutFirst;
    int points;
    int bestAfter;
};

void PrintTo(const StoredBestCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredBestTest : public ClassicMatchTest,
                       public ::testing::WithParamInterface<StoredBestCase> {};

TEST_P(StoredBestTest, AMatchOnTopOfTheStoredBestSticksAtTheLimit) {
    const StoredBestCase& c = GetParam();
    Engine::Settings::SetInt("BestScore", c.storedBest);
    OfflinePlaying();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    std::vector<PlayerControllerVolteka*> ais = AiCars();
    ASSERT_EQ(ais.size(), 3u);
    for (int i = 0; i < c.aiOutFirst; ++i) {
        ais[static_cast<std::size_t>(i)]->Kill();
    }
    if (c.aiOutFirst < 3) {
        local->Kill();
    }

    ASSERT_EQ(CurrentState(), State::LevelCompleted) << Describe();
    const GameScoreManager* scores = GameScoreManager::Instance();
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->levelCompletedScore(), c.points);
    EXPECT_EQ(scores->previousBestScore(), c.storedBest);
    EXPECT_EQ(scores->bestScore(), c.bestAfter);
    EXPECT_EQ(Engine::Settings::GetInt("BestScore"), c.bestAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, StoredBestTest,
    ::testing::Values(StoredBestCase{"AtTheTopAWin", kMax, 3, 10, kMax},
                      StoredBestCase{"AtTheTopALastPlace", kMax, 0, 1, kMax},
                      StoredBestCase{"JustBelowAWinPastTheTop", kMax - 3, 3, 10, kMax},
                      StoredBestCase{"JustBelowPointsReachingTheTop", kMax - 6, 2, 6, kMax},
                      StoredBestCase{"BelowTheTopPointsAddUp", kMax - 20, 0, 1, kMax - 19}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
