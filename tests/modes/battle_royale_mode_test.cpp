#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "BattleRoyaleFixture.h"
#include "arena/HexGrid.h"
#include "core/Serialization.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "network/NetworkCodes.h"

namespace BattleRoyaleTesting {
namespace {

using BattleRoyale::PlayerIdentifier;
using BattleRoyale::PlayerRoundOverMessage;
using BattleRoyale::RoundData;
using BattleRoyale::RoundOverData;
using BattleRoyale::RoundSpecs;
using Codes = GameKit::NetworkCodes::Event;

Net::ReceivedEvent BytesEvent(const Net::ByteSlice* slice) {
    Net::ReceivedEvent event;
    if (slice != nullptr) {
        event.content = std::vector<std::uint8_t>(slice->bytes().begin(), slice->bytes().end());
    }
    return event;
}

Net::ReceivedEvent TableEvent(int round, const PlayerIdentifier& identifier) {
    PlayerRoundOverMessage message;
    message.roundIndex = round;
    message.playerIdentifier = identifier;
    Net::ReceivedEvent event;
    event.content = message.Encode();
    return event;
}

int Points(const GameScoreManager* scores) {
    return scores != nullptr ? scores->levelCompletedScore() : -1;
}

TEST(BattleRoyaleRules, TheMasterWaitsForTwoPlayersOnlineButNoMoreThanTheRoomHolds) {
    using Row = std::tuple<int, int, int>;
    for (const auto& [minPlayers, roomMax, needed] :
         {Row{1, 16, 2}, Row{0, 16, 2}, Row{2, 16, 2}, Row{5, 16, 5}, Row{20, 16, 16},
          Row{5, 1, 2}}) {
        EXPECT_EQ(GameModeBattleRoyale::PlayersNeededOnline(minPlayers, roomMax), needed)
            << minPlayers << " of " << roomMax;
    }
}

// The offline room: the player is the master, the round fills with AI cars on the round's circle.
// The last round places the cars by the times they went out, the same on every client whatever
// order the reports came in: later out is better, the car never out wins, and cars out at the
// same millisecond are ordered by their identifiers.
TEST(BattleRoyaleRules, TheLastRoundPlacesTheCarsByWhenTheyWentOut) {
    using Out = GameModeBattleRoyale::PlayerRoundOver;
    const PlayerIdentifier human(3, 0);
    const PlayerIdentifier other(5, 0);
    const PlayerIdentifier ai(0, 7);
    struct Row {
        std::vector<Out> outs;
        PlayerIdentifier car;
        int cars;
        int rank;
    };
    const std::vector<Row> rows = {
        // Of four cars: first out is fourth (rank 3), the last one out second.
        {{{human, 100}, {other, 200}, {ai, 300}}, human, 4, 3},
        {{{ai, 300}, {human, 100}, {other, 200}}, other, 4, 2},
        {{{other, 200}, {ai, 300}, {human, 100}}, ai, 4, 1},
        // Never out: the winner.
        {{{human, 100}, {ai, 300}}, other, 4, 0},
        // Every car out: the last one out wins.
        {{{human, 100}, {other, 200}}, other, 2, 0},
        // Service time wraps around.
        {{{human, 2147483600}, {other, -2147483600}}, human, 3, 2},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(GameModeBattleRoyale::LastRoundRank(rows[i].outs, rows[i].car, rows[i].cars),
                  rows[i].rank)
            << "row " << i;
    }
    // Out together: one order for both, whichever report came first.
    const std::vector<Out> ab = {{human, 100}, {other, 100}};
    const std::vector<Out> ba = {{other, 100}, {human, 100}};
    EXPECT_EQ(GameModeBattleRoyale::LastRoundRank(ab, human, 4),
              GameModeBattleRoyale::LastRoundRank(ba, human, 4));
    EXPECT_NE(GameModeBattleRoyale::LastRoundRank(ab, human, 4),
              GameModeBattleRoyale::LastRoundRank(ab, other, 4));
}

TEST_F(BattleRoyaleTest, TheFirstRoundFillsItsPlacesWithAiCarsOnAnArenaOfItsSize) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 6}, {Content::kBattleRoyaleRoundScene, 10, 3}}));
    Playing();
    const GameModeBattleRoyale* mode = Mode();
    EXPECT_EQ(Cars().size(), 6u);
    EXPECT_EQ(AiCars().size(), 5u);
    EXPECT_EQ(mode->roundIndex(), 1);
    EXPECT_EQ(mode->roundNumQualifiedPlayers(), 3);
    // "RoPl" counted every car at the start: three must go before the round is over.
    EXPECT_EQ(mode->roundNumPlayerRoundOversTarget(), 3);
    ASSERT_TRUE(mode->runtime().hexGrid.IsLive());
    EXPECT_EQ(mode->runtime().hexGrid.get()->mapSize(), 12);
    const std::vector<State> expected = {State::WaitingForPlayers,
                                         State::SendFirstRound,
                                         State::StartNewRound,
                                         State::PendingLocalPlayerReady,
                                         State::PendingAllPlayersReady,
                                         State::StartRoundTimer,
                                         State::WaitPlaying,
                                         State::Playing};
    EXPECT_EQ(states, expected);
}

// Death and removal both report a car: it counts once, and the round ends on the quota with
// the cars still in named qualified.
TEST_F(BattleRoyaleTest, EnoughCarsOutEndTheRoundAndTheSurvivorsQualify) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    GameModeBattleRoyale* mode = Mode();
    std::vector<GameKit::NetworkPlayerController*> ais = AiCars();
    ASSERT_EQ(ais.size(), 3u);
    ais[0]->Kill(true);
    mode->OnPlayerRemoved(*ais[0]);
    EXPECT_EQ(mode->roundNumPlayerRoundOvers(), 1);
    EXPECT_EQ(CurrentState(), State::Playing);
    ais[1]->Kill(true);
    // Four cars, two qualify: the second out ends the round, and the player is among the two.
    EXPECT_EQ(CurrentState(), State::RoundOverQualified) << Describe();
    const auto& verdict = mode->runtime().roundOverData;
    ASSERT_TRUE(verdict && verdict->qualifiedPlayers);
    std::vector<PlayerIdentifier> named = *verdict->qualifiedPlayers;
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.GetHash() < b.GetHash(); });
    std::vector<PlayerIdentifier> expected = {PlayerIdentifier(LocalActor(), 0),
                                              PlayerIdentifier(0, *ais[2]->networkObjectViewID())};
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.GetHash() < b.GetHash(); });
    EXPECT_EQ(named, expected);
    // A round before the last is worth rank 3's point.
    EXPECT_EQ(Points(GameScoreManager::Instance()), 1);
}

// The master moves on by itself after a qualified round; the next round is a fresh scene with
// its own arena and field.
TEST_F(BattleRoyaleTest, TheMasterStartsTheNextRoundOnAFreshArena) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    std::vector<GameKit::NetworkPlayerController*> ais = AiCars();
    ais[0]->Kill(true);
    ais[1]->Kill(true);
    ASSERT_EQ(CurrentState(), State::RoundOverQualified);
    Playing();
    const GameModeBattleRoyale* mode = Mode();
    EXPECT_EQ(mode->roundIndex(), 2);
    EXPECT_EQ(mode->isLastRound(), true);
    EXPECT_EQ(Cars().size(), 2u);
    ASSERT_TRUE(mode->runtime().hexGrid.IsLive());
    EXPECT_EQ(mode->runtime().hexGrid.get()->mapSize(), 10);
}

TEST_F(BattleRoyaleTest, TheLastCarStandingWinsTenPoints) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    Playing();
    for (auto* ai : AiCars()) {
        ai->Kill(true);
    }
    ASSERT_EQ(CurrentState(), State::MatchOver) << Describe();
    EXPECT_EQ(Mode()->roundOverRanking(), 0);
    EXPECT_EQ(Points(GameScoreManager::Instance()), 10);
    EXPECT_EQ(GameScoreManager::Instance()->levelCompletedRank(), 0);
}

TEST_F(BattleRoyaleTest, OutInTheLastRoundWithTwoCarsLeftIsThirdPlace) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4}}));
    Playing();
    AiCars()[0]->Kill(true);
    GameKit::NetworkPlayerController::localPlayer()->Kill(true);
    ASSERT_EQ(CurrentState(), State::MatchOver) << Describe();
    EXPECT_EQ(Mode()->roundOverRanking(), 2);
    EXPECT_EQ(Points(GameScoreManager::Instance()), 3);
}

TEST_F(BattleRoyaleTest, OutInARoundBeforeTheLastIsEliminatedAtOnce) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    GameKit::NetworkPlayerController::localPlayer()->Kill(true);
    const std::vector<State> tail(states.end() - 2, states.end());
    EXPECT_EQ(tail, (std::vector<State>{State::LocalPlayerRoundOver, State::RoundOverEliminated}));
    EXPECT_EQ(Points(GameScoreManager::Instance()), 1);
}

// A description, a report or a verdict from a client that may not send it is dropped with a
// warning, and nothing changes.
TEST_F(BattleRoyaleTest, ForgedSendersAreDropped) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    GameModeBattleRoyale* mode = Mode();
    const std::int32_t forger = LocalActor() + 7;
    GameKit::NetworkPlayerController* ai = AiCars()[0];

    Net::ReceivedEvent report = TableEvent(1, PlayerIdentifier(0, *ai->networkObjectViewID()));
    mode->HandleEvent(Codes::PlayerRoundOver, forger, report);
    Net::ReceivedEvent localReport = TableEvent(1, PlayerIdentifier(LocalActor(), 0));
    mode->HandleEvent(Codes::PlayerRoundOver, forger, localReport);

    RoundOverData verdict;
    verdict.index = 1;
    verdict.timestamp = 0;
    verdict.qualifiedPlayers = std::vector<PlayerIdentifier>{PlayerIdentifier(forger, 0)};
    Net::ReceivedEvent roundOver = BytesEvent(GameKit::Serialization::Serialize(verdict));
    mode->HandleEvent(Codes::RoundOver, forger, roundOver);

    std::optional<RoundData> next = mode->NewRound(mode->runtime().roundData);
    ASSERT_TRUE(next);
    Net::ReceivedEvent loadRound = BytesEvent(GameKit::Serialization::Serialize(*next));
    mode->HandleEvent(Codes::LoadRound, forger, loadRound);

    EXPECT_EQ(CurrentState(), State::Playing);
    EXPECT_FALSE(ai->isDead());
    EXPECT_FALSE(GameKit::NetworkPlayerController::localPlayer()->isDead());
    EXPECT_FALSE(mode->roundNumPlayerRoundOvers().has_value());
    EXPECT_EQ(mode->roundIndex(), 1);
    const std::string from = "GameModeBattleRoyale: ";
    EXPECT_EQ(log().Count(Engine::LogType::Warning, from + "ReceivePlayerRoundOver: sender " +
                                                        std::to_string(forger) +
                                                        " does not simulate the car"),
              2);
    EXPECT_TRUE(log().Contains(
        Engine::LogType::Warning,
        from + "ReceiveRoundOver: sender " + std::to_string(forger) + " is not the master"));
    EXPECT_TRUE(log().Contains(
        Engine::LogType::Warning,
        from + "ReceiveLoadRound: sender " + std::to_string(forger) + " is not the master"));

    // The master's own report of the same AI car is taken.
    Net::ReceivedEvent genuine = TableEvent(1, PlayerIdentifier(0, *ai->networkObjectViewID()));
    mode->HandleEvent(Codes::PlayerRoundOver, LocalActor(), genuine);
    EXPECT_TRUE(ai->isDead());
    EXPECT_EQ(mode->roundNumPlayerRoundOvers(), 1);
}

// A human who left the room is reported out by the master, so the round can end without them;
// nobody else may speak for them.
TEST_F(BattleRoyaleTest, OnlyTheMasterReportsAPlayerWhoLeft) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    GameModeBattleRoyale* mode = Mode();
    const std::int32_t gone = LocalActor() + 41;
    const std::int32_t forger = LocalActor() + 7;
    Net::ReceivedEvent forged = TableEvent(1, PlayerIdentifier(gone, 0));
    mode->HandleEvent(Codes::PlayerRoundOver, forger, forged);
    EXPECT_FALSE(mode->roundNumPlayerRoundOvers().has_value());
    EXPECT_EQ(log().Count(Engine::LogType::Warning,
                          "GameModeBattleRoyale: ReceivePlayerRoundOver: sender " +
                              std::to_string(forger) + " does not simulate the car"),
              1);
    Net::ReceivedEvent fromMaster = TableEvent(1, PlayerIdentifier(gone, 0));
    mode->HandleEvent(Codes::PlayerRoundOver, LocalActor(), fromMaster);
    EXPECT_EQ(mode->roundNumPlayerRoundOvers(), 1);
    EXPECT_EQ(CurrentState(), State::Playing);
}

TEST_F(BattleRoyaleTest, MalformedMessagesAreReportedAndDropped) {
    Load(Rounds(
        {{Content::kBattleRoyaleRoundScene, 12, 4}, {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    GameModeBattleRoyale* mode = Mode();
    Net::ReceivedEvent garbage;
    garbage.content = std::vector<std::uint8_t>{0x02, 0x00};
    mode->HandleEvent(Codes::LoadRound, LocalActor(), garbage);
    mode->HandleEvent(Codes::RoundOver, LocalActor(), garbage);
    mode->HandleEvent(Codes::PlayerRoundOver, LocalActor(), garbage);
    Net::ReceivedEvent empty = TableEvent(1, PlayerIdentifier());
    mode->HandleEvent(Codes::PlayerRoundOver, LocalActor(), empty);
    // Another code is not the mode's.
    mode->HandleEvent(96, LocalActor(), garbage);
    EXPECT_EQ(CurrentState(), State::Playing);
    const std::string from = "GameModeBattleRoyale: ";
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, from + "ReceiveLoadRound: Deserialize failed"));
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, from + "ReceiveRoundOver: Deserialize failed"));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               from + "ReceivePlayerRoundOver: invalid customData"));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               from + "ReceivePlayerRoundOver: invalid playerIdentifier"));
}

// The master's description of a later round arriving while the earlier round's scene still
// loads: the earlier load is dropped and the later round's scene loads instead.
TEST_F(BattleRoyaleTest, ARoundDescriptionDuringALoadReplacesIt) {
    Load(Rounds({{Content::kBattleRoyaleRoundScene, 12, 4},
                 {Content::kBattleRoyaleRoundScene, 10, 3},
                 {Content::kBattleRoyaleRoundScene, 10, 2}}));
    Playing();
    for (int i = 0; i < 1; ++i) {
        AiCars()[0]->Kill(true);
    }
    ASSERT_EQ(CurrentState(), State::RoundOverQualified) << Describe();
    ASSERT_TRUE(StepUntil([&] {
        return CurrentState() == State::StartNewRound &&
               Mode()->runtime().loadSceneAsyncOperation != nullptr;
    })) << Describe();
    GameModeBattleRoyale* mode = Mode();
    const std::optional<RoundData> second = mode->runtime().roundData;
    ASSERT_TRUE(second && second->index == 2);
    std::optional<RoundData> third = mode->NewRound(second);
    ASSERT_TRUE(third);
    Net::ReceivedEvent loadRound = BytesEvent(GameKit::Serialization::Serialize(*third));
    mode->HandleEvent(Codes::LoadRound, LocalActor(), loadRound);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning,
                       "GameModeBattleRoyale: LoadLevel: loadSceneAsyncOperation not done"));
    ASSERT_TRUE(StepUntilState(State::WaitPlaying)) << Describe();
    EXPECT_EQ(mode->roundIndex(), 3);
    EXPECT_EQ(Cars().size(), 2u);
}

}  // namespace
}  // namespace BattleRoyaleTesting
