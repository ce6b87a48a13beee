#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/BattleRoyaleMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "testing/WorldFixture.h"

// Whole runs build their own world, so these tests have none of their own.
namespace {

struct MatchRun {
    Content::BattleRoyaleMatchReport report;
    std::vector<nlohmann::json> events;
};

MatchRun RunMatches(std::uint32_t seed, int matches) {
    Engine::ScopedLogCapture quiet;
    Testing::TempDir data;
    EXPECT_TRUE(Engine::Settings::Open(data.path() / "settings.db"));
    Engine::Input::Reset();
    Engine::Random::InitState(seed);
    Content::BattleRoyaleMatchOptions options;
    options.seed = seed;
    options.bot = true;
    options.matches = matches;
    options.eventsFile = (data.path() / "events.jsonl").string();
    MatchRun run;
    run.report = Content::RunBattleRoyaleMatch(options, 600.0);
    std::ifstream in(options.eventsFile);
    for (std::string line; std::getline(in, line);) {
        run.events.push_back(nlohmann::json::parse(line));
    }
    Engine::Settings::Close();
    return run;
}

std::string Account(const Content::BattleRoyaleMatchReport& report) {
    std::string text;
    for (const std::string& line : report.lines) {
        text += line + "\n";
    }
    return text;
}

// A bot that survives plays the shipped rounds of 16, 8 and 4 cars, each filled with AI cars,
// and the match ends with one account line whose points are every round's.
TEST(BattleRoyaleRun, AWholeMatchOfThreeRoundsAgainstAiCars) {
    const MatchRun run = RunMatches(3, 1);
    const Content::BattleRoyaleMatchReport& report = run.report;
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_TRUE(report.ok) << Account(report);
    ASSERT_EQ(report.results.size(), 1u);
    const Content::BattleRoyaleMatchResult& result = report.results[0];
    std::map<int, int> spawnsByRound;
    std::map<int, int> localByRound;
    int roundPoints = 0;
    for (const nlohmann::json& event : run.events) {
        if (event["event"] == "spawn") {
            ++spawnsByRound[event["round"].get<int>()];
            localByRound[event["round"].get<int>()] += event["local"].get<bool>() ? 1 : 0;
        }
    }
    // This seed's bot reaches the last round: every round had its full field.
    ASSERT_EQ(result.rounds, 3) << Account(report);
    EXPECT_EQ(spawnsByRound, (std::map<int, int>{{1, 16}, {2, 8}, {3, 4}}));
    // One car is the player's; AI cars fill the rest.
    EXPECT_EQ(localByRound, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    // Two qualified rounds at a point each, then the last round's places.
    roundPoints = 2 + GameScoreManager::PointsForRank(result.rank);
    EXPECT_EQ(result.points, roundPoints);
    EXPECT_EQ(result.best, result.points);
    const std::string line = "result: mode=battle-royale rank=" + std::to_string(result.rank) +
                             " points=" + std::to_string(result.points) +
                             " best=" + std::to_string(result.best);
    EXPECT_NE(Account(report).find(line), std::string::npos) << Account(report);
}

TEST(BattleRoyaleRun, TheSameSeedTellsTheSameMatchesAndTheBestAddsUp) {
    const MatchRun first = RunMatches(9, 3);
    const MatchRun second = RunMatches(9, 3);
    ASSERT_TRUE(first.report.ok) << Account(first.report);
    EXPECT_EQ(first.report.lines, second.report.lines);
    int best = 0;
    for (const Content::BattleRoyaleMatchResult& result : first.report.results) {
        best += result.points;
        EXPECT_EQ(result.best, best);
        EXPECT_GE(result.rounds, 1);
    }
}

}  // namespace
