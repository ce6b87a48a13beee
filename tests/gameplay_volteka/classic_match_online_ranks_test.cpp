/*
 * Plays an online match in which the game client simulates its own car and two AI cars while a
 * bare network client holds the fourth, and checks when and how the cars are ranked. StartMatch
 * brings both clients into one room and waits until play has begun with four cars known. A test
 * then kills cars directly or sends encoded fates through RawTells, steps the game, and reads the
 * state, score and ranking. FateListener hears the traffic the other way, so the fates the master
 * announces can be checked too. The parameterised cases send one bad fate each and expect a
 * warning and an undisturbed match.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ClassicMatchFixture.h"
#include "content/CarContent.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "gameplay/volteka/MatchStandings.h"
#include "network/NetworkCodes.h"
#include "network/NetworkManager.h"

// Online, the game client is the master with two AI cars; a raw client plays the fourth car and
// tells its fate (or forges one) when the test says so.
namespace {

using ClassicTesting::ClassicMatchTest;
using GameKit::NetworkManager;
using State = GameplayManagerVolteka::State;

constexpr std::uint8_t kCarOut = NetworkCodesVolteka::Event::CarOut;
constexpr std::uint8_t kCarSurvived = NetworkCodesVolteka::Event::CarSurvived;

// The fates a raw client hears, and whether the car was still there when it heard.
struct HeardFate {
    std::uint8_t code;
    CarFate fate;
    // Looked up while the event is being handled, since the car may be gone by the time a test
    // reads the list.
    bool carPresent;
};

// Records the fates that reach one client. It registers its own address with that client, so it
// cannot be copied and must be destroyed while the client still exists.
class FateListener : public Net::EventCallback {
public:
    explicit FateListener(Net::Client& client) : client_(client) {
        client_.AddCallbackTarget(this);
    }
    ~FateListener() override { client_.RemoveCallbackTarget(this); }
    FateListener(const FateListener&) = delete;
    FateListener& operator=(const FateListener&) = delete;
    void OnEvent(Net::ReceivedEvent& event) override {
        if (event.code != kCarOut && event.code != kCarSurvived) {
            return;
        }
        const std::optional<CarFate> fate = DecodeCarFate(event.bytes());
        ASSERT_TRUE(fate.has_value());
        heard.push_back({event.code, *fate, client_.FindObject(fate->viewId) != nullptr});
    }
    // Gives the first match, or null while that fate has not arrived, so tests can poll it under
    // PumpUntil. The pointer leads into `heard` and holds only until another event is recorded.
    const HeardFate* Find(std::uint8_t code, std::int32_t viewId) const {
        for (const HeardFate& h : heard) {
            if (h.code == code && h.fate.viewId == viewId) {
                return &h;
            }
        }
        return nullptr;
    }
    std::vector<HeardFate> heard;

private:
    Net::Client& client_;
};

class OnlineRanksTest : public ClassicMatchTest {
protected:
    // The raw client joins once the game client has reached PendingStartMatch and creates its car
    // before the wait for Playing, so that the match has four cars: the local one, two AI cars and
    // this one.
    void StartMatch() {
        StartServer();
        Load(Online());
        SetStartMatchDuration(1);
        NetworkManager::PlayOnlineCreatePrivate();
        ASSERT_TRUE(StepUntilState(State::PendingStartMatch));
        const Net::Room* room = client().currentRoom();
        ASSERT_NE(room, nullptr);
        raw_ = &Raw("other");
        ASSERT_TRUE(raw_->JoinRoom(room->name()));
        ASSERT_TRUE(PumpUntil([&] { return raw_->currentRoom() != nullptr; }));
        ASSERT_TRUE(raw_->SetLocalPlayerProperties(
            Net::PropertyTable{{"PlNb", Net::PropertyValue(std::uint8_t{1})}}));
        Engine::SceneObject* car =
            raw_->Instantiate(Content::kPlayerCarTemplate, {0.f, 1.f, 0.f}, {});
        ASSERT_NE(car, nullptr);
        rawCar_ = car->GetComponent<Net::NetworkObject>()->viewId();
        // Registered before the wait for Playing, so that fates told from the start of play are
        // heard.
        listener_.emplace(*raw_);
        ASSERT_TRUE(StepUntilState(State::Playing)) << Describe();
        // The local state alone is not enough: the tests index AiCars() and count on all four
        // cars, so those and the master's state are awaited too.
        ASSERT_TRUE(StepUntilFollowed([&] {
            return Cars().size() == 4 && AiCars().size() == 2 &&
                   Manager()->GetMasterState() == State::Playing;
        })) << Describe();
    }
    void TearDown() override { listener_.reset(); }

    static std::int32_t ViewId(const GameKit::NetworkPlayerController* car) {
        return car->networkObjectViewID().value_or(0);
    }
    // Real time passes without a frame, so that stamps differ and no car drives meanwhile.
    void Wait(double seconds) {
        PumpUntil([] { return false; }, seconds);
    }
    // The pumping after the send gives the event 0.05 seconds to pass through the server before
    // the caller looks at its effect.
    void RawTells(std::uint8_t code, std::span<const std::uint8_t> bytes) {
        ASSERT_TRUE(raw_->RaiseEvent(code, bytes));
        PumpUntil([] { return false; }, 0.05);
    }
    bool Warned(const std::string& text) {
        return log().ContainsSubstring(Engine::LogType::Warning, text);
    }

    Net::Client* raw_ = nullptr;
    std::int32_t rawCar_ = 0;
    std::optional<FateListener> listener_;
};

// The stamps rise from the raw car to ai0 to the local car, but the raw car's is sent last. Once
// it is in, the ranking runs back through time behind the surviving ai1: local, ai0, raw car. The
// local car's index, and so its rank, is 1.
TEST_F(OnlineRanksTest, ADeathHeardLateRanksByItsTimeAndTheOutCarWaitsForIt) {
    StartMatch();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    const std::vector<PlayerControllerVolteka*> ais = AiCars();
    const std::int32_t ai0 = ViewId(ais[0]);
    const std::int32_t ai1 = ViewId(ais[1]);

    // The other car falls first, but its news is slow.
    const std::int32_t rawFell = raw_->ServerTimestamp();
    Wait(0.02);
    ais[0]->Kill();
    Wait(0.02);
    local->Kill();
    ASSERT_TRUE(local->isDead());
    Wait(0.2);
    // Counting the cars it knows to be in would rank it third; it waits instead.
    EXPECT_EQ(CurrentState(), State::Playing);

    ASSERT_TRUE(
        raw_->SetLocalPlayerProperties(Net::PropertyTable{{"PlDd", Net::PropertyValue(true)}}));
    // The event carries the time of the fall, taken before the other deaths, and not the time of
    // sending.
    RawTells(kCarOut, EncodeCarFate(CarFate{rawCar_, rawFell}));
    ASSERT_TRUE(StepUntilState(State::LevelCompleted, 3.0)) << Describe();

    const GameScoreManager* scores = GameScoreManager::Instance();
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->levelCompletedRank(), 1);
    EXPECT_EQ(scores->levelCompletedScore(), 6);
    EXPECT_EQ(Manager()->ranking(), (std::vector<std::int32_t>{ai1, ViewId(local), ai0, rawCar_}));

    // The master told the others every fate of the cars it simulates; the AI car's death
    // reached them while the car was still there.
    ASSERT_TRUE(PumpUntil([&] { return listener_->Find(kCarSurvived, ai1) != nullptr; }));
    // The survival was awaited first, and the deaths were told before it, so both can be looked up
    // without further pumping.
    const HeardFate* aiOut = listener_->Find(kCarOut, ai0);
    ASSERT_NE(aiOut, nullptr);
    EXPECT_TRUE(aiOut->carPresent);
    const HeardFate* localOut = listener_->Find(kCarOut, ViewId(local));
    ASSERT_NE(localOut, nullptr);
    EXPECT_LT(aiOut->fate.timestamp, localOut->fate.timestamp);
    EXPECT_LT(rawFell, aiOut->fate.timestamp);
}

TEST_F(OnlineRanksTest, TheLastCarStandingWinsWhenTheOthersFatesAreIn) {
    StartMatch();
    PlayerControllerVolteka* local = Local();
    ASSERT_NE(local, nullptr);
    int wins = 0;
    local->onWin.Add([&] { ++wins; });
    for (PlayerControllerVolteka* ai : AiCars()) {
        ai->Kill();
    }
    // Both AI deaths are known at once, as this client simulates those cars. The raw car has no
    // fate yet, so the local car cannot be called the winner.
    Wait(0.1);
    EXPECT_EQ(CurrentState(), State::Playing);
    RawTells(kCarOut, EncodeCarFate(CarFate{rawCar_, raw_->ServerTimestamp()}));
    ASSERT_TRUE(StepUntilState(State::LevelCompleted, 3.0)) << Describe();
    EXPECT_EQ(GameScoreManager::Instance()->levelCompletedRank(), 0);
    EXPECT_EQ(wins, 1);
    EXPECT_TRUE(PumpUntil([&] { return listener_->Find(kCarSurvived, ViewId(local)) != nullptr; }));
}

// Only the local car has a fate when the server goes away; the other three are undecided, so no
// rank can be given.
TEST_F(OnlineRanksTest, ARoomLostBeforeTheRanksAreKnownEndsWithoutARank) {
    StartMatch();
    Local()->Kill();
    // Empty until the handler has seen Error, so the final comparison with true fails both for a
    // false flag and for a handler that never ran.
    std::optional<bool> withoutRank;
    Manager()->onStateChange.Add([&, manager = Engine::Ref(Manager())](State state, State) {
        if (state == State::Error && manager) {
            withoutRank = manager->endedWithoutRank();
        }
    });
    server_.reset();
    // Entered asks whether the state was reached at some point, so the check does not depend on
    // the game staying in it.
    ASSERT_TRUE(StepUntilFollowed([&] { return Entered(State::Error); }, 15.0)) << Describe();
    EXPECT_FALSE(Entered(State::LevelCompleted));
    EXPECT_EQ(GameScoreManager::Instance()->levelCompletedScore(), 0);
    EXPECT_EQ(withoutRank, true);
    EXPECT_TRUE(Warned("ChangeState: the match ended before its ranks were known; no rank"));
}

struct ForgedCase {
    const char* name;
    // Which car the forged fate names: the raw client's own, an AI car or one nobody has.
    enum Target { OwnCar, AiCar, NoCar } target;
    std::uint8_t code;
    // Milliseconds from now; from before the countdown when `beforeMatch`.
    std::int32_t offsetMs;
    // When set, `offsetMs` has no effect, because the stamp is replaced as a whole.
    bool beforeMatch;
    // Payload length after resizing: 8 keeps the id and the stamp, 5 cuts the payload short so
    // that it cannot be decoded.
    std::size_t bytes;
    // Matched as a substring of a logged warning.
    const char* warning;
};

// GoogleTest calls this to show a failing parameter by name instead of as raw bytes.
void PrintTo(const ForgedCase& c, std::ostream* out) {
    *out << c.name;
}

class ForgedFateTest : public OnlineRanksTest, public ::testing::WithParamInterface<ForgedCase> {};

// Three checks belong together: the warning shows that the event arrived, HasFate that nothing was
// recorded, and the state that the match did not end.
TEST_P(ForgedFateTest, IsLoggedAndDroppedAndTheMatchGoesOn) {
    const ForgedCase& c = GetParam();
    StartMatch();
    const std::int32_t target = c.target == ForgedCase::OwnCar  ? rawCar_
                                : c.target == ForgedCase::AiCar ? ViewId(AiCars().front())
                                                                : 424242;
    std::int32_t stamp = raw_->ServerTimestamp() + c.offsetMs;
    if (c.beforeMatch) {
        std::int32_t started = 0;
        ASSERT_TRUE(
            client().currentRoom()->customProperties().TryGet(Net::PropertyKey("TRSt"), started));
        // Counted from the room's own value, so the result does not depend on how long the setup
        // took: with 50000 in the room the stamp is 49000.
        stamp = started - 1000;
    }
    std::vector<std::uint8_t> bytes = EncodeCarFate(CarFate{target, stamp});
    bytes.resize(c.bytes);
    RawTells(c.code, bytes);
    EXPECT_TRUE(Warned(c.warning)) << Describe();
    EXPECT_FALSE(Manager()->standings().HasFate(target));
    Settle(0.1);
    EXPECT_EQ(CurrentState(), State::Playing);
}

// The AI car rows fail because the game client simulates that car, not the sender; 60000 puts the
// stamp a minute ahead. The row's name ends the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forged, ForgedFateTest,
    ::testing::Values(ForgedCase{"AnotherClientsCar", ForgedCase::AiCar, kCarOut, 0, false, 8,
                                 "the sender does not simulate it; dropped"},
                      ForgedCase{"SurvivalOfAnotherClientsCar", ForgedCase::AiCar, kCarSurvived, 0,
                                 false, 8, "the sender does not simulate it; dropped"},
                      ForgedCase{"FromTheFuture", ForgedCase::OwnCar, kCarOut, 60000, false, 8,
                                 "is in the future; dropped"},
                      ForgedCase{"FromBeforeTheMatch", ForgedCase::OwnCar, kCarOut, 0, true, 8,
                                 "is before the match began; dropped"},
                      ForgedCase{"Malformed", ForgedCase::OwnCar, kCarOut, 0, false, 5,
                                 "OnEvent: malformed car out from actor"},
                      ForgedCase{"NoSuchCar", ForgedCase::NoCar, kCarOut, 0, false, 8,
                                 "unknown car; dropped"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
