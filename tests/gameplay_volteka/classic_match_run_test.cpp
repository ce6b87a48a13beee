#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "testing/WorldFixture.h"

// Whole runs build their own world, so these tests have none of their own.
namespace {

// One unattended offline run on a fresh data directory, seeded as the game's command line does.
Content::ClassicMatchReport RunOffline(std::uint32_t seed, int matches) {
    Engine::ScopedLogCapture quiet;
    Testing::TempDir data;
    EXPECT_TRUE(Engine::Settings::Open(data.path() / "settings.db"));
    Engine::Input::Reset();
    Engine::Random::InitState(seed);
    Content::ClassicMatchOptions options;
    options.seed = seed;
    options.bot = true;
    options.matches = matches;
    options.mapSize = 10;
    Content::ClassicMatchReport report = Content::RunClassicMatch(options, 600.0);
    Engine::Settings::Close();
    return report;
}

std::string Account(const Content::ClassicMatchReport& report) {
    std::string text;
    for (const std::string& line : report.lines) {
        text += line + "\n";
    }
    return text;
}

TEST(ClassicMatchRun, BotMatchesFinishWithResultsAndAGrowingBest) {
    const Content::ClassicMatchReport report = RunOffline(7, 2);
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_TRUE(report.ok) << Account(report);
    ASSERT_EQ(report.results.size(), 2u) << Account(report);
    int best = 0;
    for (const Content::ClassicMatchResult& result : report.results) {
        EXPECT_FALSE(result.online);
        EXPECT_GE(result.rank, 0);
        EXPECT_LE(result.rank, 3);
        EXPECT_EQ(result.points, GameScoreManager::PointsForRank(result.rank));
        // The stored best is the running total of every match's points.
        best += result.points;
        EXPECT_EQ(result.best, best);
        const std::string line = "result: mode=classic rank=" + std::to_string(result.rank) +
                                 " points=" + std::to_string(result.points) +
                                 " best=" + std::to_string(result.best);
        EXPECT_NE(Account(report).find(line), std::string::npos) << line;
    }
}

TEST(ClassicMatchRun, TheSameSeedGivesTheSameAccount) {
    const Content::ClassicMatchReport first = RunOffline(11, 1);
    const Content::ClassicMatchReport second = RunOffline(11, 1);
    ASSERT_TRUE(first.ok) << Account(first);
    ASSERT_TRUE(second.ok) << Account(second);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_EQ(first.frames, second.frames);
}

}  // namespace
