#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "progression/LevelManager.h"
#include "testing/WorldFixture.h"

// Whole runs build their own world, so these tests have none of their own.
namespace {

// One unattended run on a fresh data directory, seeded as the game's command line does; offline
// unless `options` says otherwise.
Content::ClassicMatchReport RunMatches(Content::ClassicMatchOptions options,
                                       double maxSeconds = 600.0, int* storedLevel = nullptr,
                                       std::vector<std::string>* errors = nullptr) {
    Engine::ScopedLogCapture quiet;
    Testing::TempDir data;
    EXPECT_TRUE(Engine::Settings::Open(data.path() / "settings.db"));
    Engine::Input::Reset();
    Engine::Random::InitState(options.seed);
    options.bot = true;
    options.mapSize = 10;
    Content::ClassicMatchReport report = Content::RunClassicMatch(options, maxSeconds);
    if (storedLevel != nullptr) {
        *storedLevel = GameFramework::SimpleGame::LevelManager::Level();
    }
    if (errors != nullptr) {
        *errors = quiet.sink().Lines(Engine::LogType::Error);
    }
    Engine::Settings::Close();
    return report;
}

Content::ClassicMatchReport RunOffline(std::uint32_t seed, int matches,
                                       int* storedLevel = nullptr) {
    Content::ClassicMatchOptions options;
    options.seed = seed;
    options.matches = matches;
    return RunMatches(options, 600.0, storedLevel);
}

std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& file) {
    std::vector<nlohmann::json> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        events.push_back(nlohmann::json::parse(line));
    }
    return events;
}

std::string Account(const Content::ClassicMatchReport& report) {
    std::string text;
    for (const std::string& line : report.lines) {
        text += line + "\n";
    }
    return text;
}

TEST(ClassicMatchRun, BotMatchesFinishWithResultsAndAGrowingBest) {
    int level = 0;
    const Content::ClassicMatchReport report = RunOffline(7, 2, &level);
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
    // Every completed match is a level: two played from level 1 leave level 3 to play.
    EXPECT_EQ(level, 3);
}

// Between matches the scene restarts through a reboot of the offline room; leaving that room is
// the reboot's own doing and no failure.
TEST(ClassicMatchRun, RestartsBetweenMatchesLogNoError) {
    Content::ClassicMatchOptions options;
    options.seed = 5;
    options.matches = 3;
    std::vector<std::string> errors;
    const Content::ClassicMatchReport report = RunMatches(options, 600.0, nullptr, &errors);
    ASSERT_TRUE(report.ok) << Account(report);
    ASSERT_EQ(report.results.size(), 3u) << Account(report);
    std::string all;
    for (const std::string& line : errors) {
        all += line + "\n";
    }
    EXPECT_TRUE(errors.empty()) << all;
}

TEST(ClassicMatchRun, TheSameSeedGivesTheSameAccount) {
    const Content::ClassicMatchReport first = RunOffline(11, 1);
    const Content::ClassicMatchReport second = RunOffline(11, 1);
    ASSERT_TRUE(first.ok) << Account(first);
    ASSERT_TRUE(second.ok) << Account(second);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_EQ(first.frames, second.frames);
}

// The time limit is a match's, not the run's; and each result event names the match it ends.
TEST(ClassicMatchRun, EachMatchHasItsOwnTimeLimitAndItsNumberInTheEventsLog) {
    Testing::TempDir dir;
    Content::ClassicMatchOptions options;
    options.seed = 5;
    options.matches = 3;
    options.eventsFile = (dir.path() / "events.jsonl").string();
    const Content::ClassicMatchReport unbounded = RunMatches(options);
    ASSERT_TRUE(unbounded.ok) << Account(unbounded);
    std::vector<double> ends;
    std::vector<int> numbers;
    for (const nlohmann::json& event : ReadEvents(options.eventsFile)) {
        if (event["event"] == "result") {
            ends.push_back(event["t"].get<double>());
            numbers.push_back(event["match"].get<int>());
        }
    }
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    // A limit above the longest match but below the run's length.
    double longest = ends[0];
    for (std::size_t i = 1; i < ends.size(); ++i) {
        longest = std::max(longest, ends[i] - ends[i - 1]);
    }
    ASSERT_LT(longest + 5.0, ends.back());
    const Content::ClassicMatchReport bounded = RunMatches(options, longest + 5.0);
    EXPECT_TRUE(bounded.ok) << Account(bounded);
    EXPECT_EQ(bounded.results.size(), 3u);
}

TEST(ClassicMatchRun, OnlinePlayThatCannotBeHadEndsTheRunWithItsReason) {
    Content::ClassicMatchOptions options;
    options.online = "quick";
    // Nothing listens on a port of the discard range on loopback.
    options.server = "127.0.0.1:9";
    const Content::ClassicMatchReport report = RunMatches(options, 60.0);
    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.results.empty());
    EXPECT_FALSE(report.onlineFailure.empty());
    EXPECT_NE(Account(report).find("online play failed: " + report.onlineFailure),
              std::string::npos)
        << Account(report);
}

}  // namespace
