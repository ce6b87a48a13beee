/*
 * Plays battle-royale matches one after another and keeps an account of them: text lines, events
 * and a result per match. SetUpBattleRoyaleMatch checks the options, installs the network
 * services, registers the round scene and adds a director that outlives scene loads. From then on
 * callbacks drive it: the director hears the mode's states and the master's verdicts, turns the
 * end of a match into a result, and sets a timer that OnFrame later turns into the next match. The
 * account is one file-scope object, cleared by the setup, so two runs at once would write over
 * each other.
 */
#include "content/BattleRoyaleMatch.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "AdsScreens.h"
#include "CarAccount.h"
#include "MatchDirector.h"
#include "ads/AdsManager.h"
#include "content/BattleRoyaleMatchScene.h"
#include "content/OnlinePlay.h"
#include "engine/Component.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "modes/RoundSpecs.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "progression/MoneyManager.h"
#include "publisher/PublisherSdk.h"
#include "rewards/MoneyReward.h"
#include "services/RemoteConfigService.h"

namespace Content {

namespace {

using GameKit::NetworkManager;
using GameKit::NetworkPlayerController;
using GameKit::PlayerController;
using State = GameModeBattleRoyale::State;

BattleRoyaleMatchReport account;

// Counted from the end of the match, or from the end of the wait for a verdict if there was one. A
// match ending at 100 s with its verdict already in is due to restart at 102 s; if the verdict
// comes at 105 s, at 107 s.
constexpr float kRestartDelaySeconds = 2.f;
// Online, a client whose match ended waits this long at most for the master's verdict on its
// last round before it leaves, so that its log names who qualified.
constexpr float kVerdictWaitSeconds = 60.f;

// Writes the account and the events log of every match and restarts after each. It lives across
// the rounds' scene loads.
class BattleRoyaleDirector : public Engine::Component {
public:
    BattleRoyaleDirector(BattleRoyaleMatchOptions options, OnlineChoice online)
        : options_(std::move(options)), online_(std::move(online)) {}

    // The callbacks hold a Ref to the director and test it when called, so one that fires after
    // the director is gone does nothing. The mode and the player manager are bound in Watch
    // instead, since they come with a scene.
    void OnCreate() override {
        record_.OpenEvents(options_.eventsFile);
        if (!options_.openUrl.empty()) {
            link_ = std::make_unique<MatchDirector::LinkRun>(record_, options_.openUrl, online_,
                                                             [this] { OnOnlineFailed({}); });
        }
        // Each event names the round it happened in.
        record_.SetEventFields([this](nlohmann::json& json) {
            if (const GameModeBattleRoyale* mode = mode_.get(); mode && mode->roundIndex()) {
                json["round"] = *mode->roundIndex();
            }
        });
        const Engine::Ref<BattleRoyaleDirector> self(this);
        deadToken_ = PlayerController::onPlayerDead.Add([self](PlayerController& car) {
            if (BattleRoyaleDirector* director = self.get()) {
                director->OnCarDead(car);
            }
        });
        sceneToken_ = world().scenes().sceneLoaded.Add([self](Engine::Scene) {
            if (BattleRoyaleDirector* director = self.get()) {
                director->Watch();
            }
        });
        rebootToken_ = NetworkManager::onRebootOnlineEnd.Add(
            [self](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&,
                   bool success) {
                if (BattleRoyaleDirector* director = self.get()) {
                    director->Line(fmt::format("online play ({}) {}", GameKit::ToString(mode),
                                               success ? "reached a room" : "failed"));
                }
            });
    }

    // The two starts exclude each other: with a link, online_ asks to join but has no room name
    // yet, so StartOnline must not run with it.
    void OnFirstFrame() override {
        if (link_) {
            link_->Open();
            return;
        }
        MatchDirector::StartOnline(online_);
    }

    void OnDestroyed() override {
        PlayerController::onPlayerDead.Remove(deadToken_);
        world().scenes().sceneLoaded.Remove(sceneToken_);
        NetworkManager::onRebootOnlineEnd.Remove(rebootToken_);
        // The mode and the player manager may be gone before the director, so their tokens are
        // given back only if the Ref still yields an object.
        if (GameModeBattleRoyale* mode = mode_.get()) {
            mode->onStateChange.Remove(stateToken_);
            mode->onRoundOver.Remove(roundOverToken_);
        }
        if (GameKit::PlayerManager* players = players_.get()) {
            players->onPlayerAdded.Remove(addedToken_);
        }
    }

    void OnFrame() override {
        // The wait for a verdict ends at its deadline or as soon as the online room is left.
        // Either way the restart is armed: a match that ended at 100 s with no verdict gives up at
        // 160 s and is due to restart at 162 s.
        if (verdictWaitUntil_.has_value() &&
            (Engine::Time::time() >= *verdictWaitUntil_ || !InOnlineRoom())) {
            if (Engine::Time::time() >= *verdictWaitUntil_) {
                Line("no verdict on the last round played came in time");
            }
            verdictWaitUntil_.reset();
            restartAt_ = Engine::Time::time() + kRestartDelaySeconds;
        }
        // A sponsored break on screen is watched to its end (or closed) before the next match.
        if (restartAt_.has_value() && Engine::Time::time() >= *restartAt_ &&
            !Publisher::CurrentBreak().has_value()) {
            // Cleared before Next(), which would otherwise run again on the next frame. While a
            // break is on screen the time stays set, so the match starts on the first frame after
            // the break has ended.
            restartAt_.reset();
            Next();
        }
    }

    // Can be called repeatedly: it subscribes only where the Ref is no longer live, so an object
    // that survives a scene load does not get a second handler. A new object's token replaces the
    // dead one's, and if nothing is found the next call tries again.
    void Watch() {
        const Engine::Ref<BattleRoyaleDirector> self(this);
        if (!players_.IsLive()) {
            if (GameKit::PlayerManager* players = GameKit::PlayerManager::Instance()) {
                players_ = Engine::Ref(players);
                addedToken_ = players->onPlayerAdded.Add([self](PlayerController& car) {
                    if (BattleRoyaleDirector* director = self.get()) {
                        director->OnCarAdded(car);
                    }
                });
            }
        }
        if (!mode_.IsLive()) {
            if (auto* mode = world().FindObjectOfType<GameModeBattleRoyale>()) {
                mode_ = Engine::Ref(mode);
                stateToken_ = mode->onStateChange.Add([self](State state) {
                    if (BattleRoyaleDirector* director = self.get()) {
                        director->OnStateChange(state);
                    }
                });
                roundOverToken_ = mode->onRoundOver.Add(
                    [self](const GameModeBattleRoyale::RoundOverData& verdict) {
                        if (BattleRoyaleDirector* director = self.get()) {
                            director->OnVerdict(verdict);
                        }
                    });
            }
        }
    }

private:
    // The match under way, counted from 1.
    int Match() const { return static_cast<int>(account.results.size()) + 1; }

    // What was asked for, which stays true after a fallback to an offline room; InOnlineRoom tells
    // where the client is now. OnStateChange compares the two to notice a failure.
    bool Online() const { return online_.mode != NetworkManager::PlayMode::Offline; }

    static bool InOnlineRoom() {
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
        return room != nullptr && !room->isOffline();
    }

    // The network manager fell back to an offline room, or the mode found nobody to play with.
    void OnOnlineFailed(std::string reason) {
        if (reason.empty()) {
            reason = NetworkManager::lastOnlineFailure();
        }
        account.onlineFailure = MatchDirector::OnlineFailed(record_, world(), std::move(reason),
                                                            options_.stopOnOnlineFailure, Match());
    }

    // The master's verdict on a round: who qualified (every client logs the same set).
    void OnVerdict(const GameModeBattleRoyale::RoundOverData& verdict) {
        // Players whose identifier has no id are left out, so the count logged below is that of
        // the ids, and a verdict without a player list logs 0.
        std::vector<std::int64_t> qualified;
        if (verdict.qualifiedPlayers) {
            for (const auto& identifier : *verdict.qualifiedPlayers) {
                if (const std::optional<std::int64_t> id = identifier.id()) {
                    qualified.push_back(*id);
                }
            }
        }
        // Sorted so that the lists logged by different clients can be compared as they stand,
        // whatever order the players came in.
        std::sort(qualified.begin(), qualified.end());
        lastVerdictRound_ = std::max(lastVerdictRound_, verdict.index);
        Line(fmt::format("verdict on round {}: {} qualified", verdict.index, qualified.size()));
        Event({{"event", "qualified"},
               {"round", verdict.index},
               {"last", verdict.isLastRound},
               {"qualified", qualified}});
        // Ends the wait begun in OnMatchEnd. While round 3 is waited for, a late verdict on round
        // 2 is logged but leaves the wait running; one on round 3 clears it and arms the restart.
        if (verdictWaitUntil_.has_value() && verdict.index >= verdictRound_) {
            verdictWaitUntil_.reset();
            restartAt_ = Engine::Time::time() + kRestartDelaySeconds;
        }
    }

    void Line(const std::string& text) { record_.Line(text); }
    void Event(nlohmann::json json) { record_.Event(std::move(json), Match()); }

    void OnStateChange(State state) {
        const GameModeBattleRoyale* mode = mode_.get();
        if (mode == nullptr) {
            return;
        }
        std::string detail;
        if (state == State::StartNewRound) {
            if (const auto& round = mode->runtime().roundData) {
                detail = fmt::format(" (round {} of {}: {} cars on a {}-map, {} qualify)",
                                     round->index, mode->numRounds(), round->numPlayers,
                                     round->mapSize, round->numQualifiedPlayers);
                rounds_ = round->index;
            }
            const Net::Client* client = GameKit::NetworkClient::Current();
            if (Online() && client != nullptr && client->isMasterClient()) {
                detail += " [master]";
            }
        }
        if (state == State::WaitingForPlayers) {
            const Net::Client* client = GameKit::NetworkClient::Current();
            const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
            if (room != nullptr) {
                detail = room->isOffline()
                             ? " (offline room)"
                             : fmt::format(" (room {}, {} of {} players)", room->name(),
                                           room->playerCount(), room->maxPlayers());
            }
        }
        Line(fmt::format("state {}{}", ToString(state), detail));
        Event({{"event", "state"}, {"state", std::string(ToString(state))}});
        // Kept until the mode next waits for players: the failure is reported there, and this flag
        // tells an empty room from a connection that failed.
        if (state == State::RebootNoOtherPlayers) {
            noOtherPlayers_ = true;
        }
        // The first level of a run opened by an invite link is offline: the link comes after.
        if (state == State::WaitingForPlayers && Online() && !InOnlineRoom() &&
            !(link_ && link_->awaiting())) {
            // Online play was asked for, yet the mode waits outside an online room: the client has
            // fallen back. The empty string makes OnOnlineFailed look the reason up in the network
            // manager.
            OnOnlineFailed(noOtherPlayers_ ? "nobody else came to play" : "");
            noOtherPlayers_ = false;
            return;
        }
        if (state != State::RoundOverQualified && state != State::RoundOverEliminated &&
            state != State::MatchOver) {
            return;
        }
        const GameScoreManager* scores = GameScoreManager::Instance();
        const int points = scores != nullptr ? scores->levelCompletedScore() : 0;
        // Sums the scores of the finished rounds: 4 points and then 3 give a match total of 7.
        matchPoints_ += points;
        const int round = mode->roundIndex().value_or(0);
        Line(fmt::format("round {} over: {} (+{} {})", round,
                         state == State::RoundOverQualified    ? "qualified"
                         : state == State::RoundOverEliminated ? "eliminated"
                                                               : "last round played",
                         points, points == 1 ? "point" : "points"));
        // Qualifying leads on to another round, so the match stays open; elimination and the last
        // round both close it.
        if (state != State::RoundOverQualified) {
            OnMatchEnd();
        }
    }

    // Turns the totals gathered over the rounds into a result, then decides when the next match
    // may start. The result event has to go out before the result is stored, because Match()
    // counts stored results: in the first match it gives 1 until push_back and 2 after it.
    void OnMatchEnd() {
        BattleRoyaleMatchResult result;
        if (const GameScoreManager* scores = GameScoreManager::Instance()) {
            result.rank = scores->levelCompletedRank();
            result.best = scores->bestScore();
        }
        result.points = matchPoints_;
        result.rounds = rounds_;
        result.online = InOnlineRoom();
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
        matchPoints_ = 0;
        rounds_ = 0;
        nlohmann::json json = {{"event", "result"},      {"mode", "battle-royale"},
                               {"rank", result.rank},    {"points", result.points},
                               {"best", result.best},    {"rounds", result.rounds},
                               {"online", result.online}};
        if (result.online && room != nullptr && client->localPlayer() != nullptr) {
            json["room"] = room->name();
            json["actor"] = client->localPlayer()->actorNumber();
        }
        Event(std::move(json));
        account.results.push_back(result);
        record_.Plain(fmt::format("result: mode=battle-royale rank={} points={} best={}",
                                  result.rank, result.points, result.best));
        if (options_.bot) {
            AskToMultiplyTheReward();
        }
        // With no restart armed, OnFrame does not reach Next(), so the director does not claim the
        // reward either.
        if (!options_.autoRestart) {
            return;
        }
        // The verdict on the round comes from the master a moment later: it is waited for.
        const GameModeBattleRoyale* mode = mode_.get();
        const int round = mode != nullptr ? mode->roundIndex().value_or(0) : 0;
        // After round 2 with the last verdict on round 1, 1 < 2 starts the wait; with verdict 2
        // already in, the restart is armed at once. If the mode gives no round, 0 < 0 is false and
        // nothing is waited for.
        if (result.online && lastVerdictRound_ < round) {
            verdictRound_ = round;
            verdictWaitUntil_ = Engine::Time::time() + kVerdictWaitSeconds;
            return;
        }
        restartAt_ = Engine::Time::time() + kRestartDelaySeconds;
    }

    // A bot takes the reward's ×3 whenever a simulated viewer is there to watch the sponsored
    // break; with the window's player as viewer the choice stays theirs.
    void AskToMultiplyTheReward() {
        using GameFramework::SimpleGame::MoneyRewardManager;
        using GameFramework::SimpleGame::MultiplyMoneyRewardButton;
        // Runs before the restart is due, and OnFrame holds the next match back while the break is
        // on screen, so ClaimReward comes after the break.
        const MoneyRewardManager* rewards = MoneyRewardManager::Instance();
        if (Publisher::CurrentViewer() == Publisher::Viewer::Player || rewards == nullptr ||
            rewards->CurrentReward() <= 0) {
            return;
        }
        const UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
        auto* multiply = world().FindObjectOfType<MultiplyMoneyRewardButton>(true);
        if (ads == nullptr || multiply == nullptr || !ads->RewardedAdAvailable()) {
            return;
        }
        Line("reward: watching a sponsored break for x3");
        multiply->OnClick();
    }

    // The money of the match just ended, claimed before the next one.
    void ClaimReward() {
        using GameFramework::SimpleGame::MoneyRewardManager;
        MoneyRewardManager* rewards = MoneyRewardManager::Instance();
        if (rewards == nullptr || rewards->RewardGiven() || rewards->CurrentReward() <= 0) {
            return;
        }
        // Read before GiveReward so that the log shows the sum and the flag as they were when
        // paid; the total is read afterwards so that this payment is included.
        const int amount = rewards->CurrentReward();
        const bool multiplied = rewards->RewardMultiplied();
        rewards->GiveReward();
        const int total = UniMoney::MoneyManager::GetMoney(rewards->CurrentMoney());
        record_.Plain(fmt::format("reward: +{} {}{} ({} in all)", amount, rewards->CurrentMoney(),
                                  multiplied ? " (x3)" : "", total));
        // Bypasses Event(): the result of the ended match is stored by now, so its number is the
        // size itself. After the first match that is 1, while Match() would say 2.
        record_.Event(
            {{"event", "reward"}, {"money", amount}, {"multiplied", multiplied}, {"total", total}},
            static_cast<int>(account.results.size()));
    }

    // Claims first and asks afterwards, so that the last match of a run is paid as well. A false
    // from RunGoesOn ends the chain, as no new restart is armed.
    void Next() {
        ClaimReward();
        if (!MatchDirector::RunGoesOn(record_, world(), static_cast<int>(account.results.size()),
                                      options_.matches, account.ok, account.matchStartedAt)) {
            return;
        }
        // Round numbers start over with the match: a 3 left from the last one would make round 2
        // of the next look settled, and OnMatchEnd would skip the wait.
        lastVerdictRound_ = 0;
        // Offline the restart path leaves the match through the mode: a reboot into a fresh room.
        MatchDirector::EnterNextMatch(online_);
    }

    void OnCarAdded(PlayerController& car) {
        MatchDirector::CarAdded(record_, car, false, Match());
    }

    void OnCarDead(PlayerController& car) { MatchDirector::CarOut(record_, car, false, Match()); }

    BattleRoyaleMatchOptions options_;
    OnlineChoice online_;
    // Built from options_, which is declared above it and is therefore initialised first; keep
    // that order. The setup clears the account's lines before the director exists.
    MatchDirector::Record record_{account.lines, options_.onLine};
    // The run's invite link, when one opened it.
    std::unique_ptr<MatchDirector::LinkRun> link_;
    // Every car's model as this client shows it, a player's car once its player's model is in.
    Engine::ScopedConnection<PlayerControllerVolteka&> modelShown_{
        PlayerControllerVolteka::onModelShown, [this](PlayerControllerVolteka& car) {
            nlohmann::json json = CarJson(car, false);
            json["event"] = "model";
            Event(std::move(json));
        }};
    Engine::Ref<GameModeBattleRoyale> mode_;
    Engine::Ref<GameKit::PlayerManager> players_;
    // Empty means that nothing is scheduled, here and in the verdict's deadline below. The end of
    // that wait is what sets this one.
    std::optional<float> restartAt_;
    std::optional<float> verdictWaitUntil_;
    int verdictRound_ = 0;
    int lastVerdictRound_ = 0;
    bool noOtherPlayers_ = false;
    int matchPoints_ = 0;
    int rounds_ = 0;
    std::uint64_t deadToken_ = 0;
    std::uint64_t sceneToken_ = 0;
    std::uint64_t stateToken_ = 0;
    std::uint64_t roundOverToken_ = 0;
    std::uint64_t rebootToken_ = 0;
    std::uint64_t addedToken_ = 0;
};

}  // namespace

// Returns false with a message in error when an option cannot be used. The config URL is checked
// after the network client is installed, so after a failure the world must be taken as half set up
// and not be run.
bool SetUpBattleRoyaleMatch(Engine::World& world, const BattleRoyaleMatchOptions& options,
                            std::string& error) {
    account = BattleRoyaleMatchReport{};
    if (!AdsScreens::StartSdk(options.ads)) {
        error = "--ads " + options.ads + ": expected accept, decline or unavailable";
        return false;
    }
    std::optional<OnlineChoice> online = ParseOnlineChoice(options.online, true);
    if (!online) {
        error = "--online " + options.online + ": expected quick, create or join:ROOM";
        return false;
    }
    // Both options choose a room, so they exclude each other. From here on a link run counts as
    // online, which lets the director treat a later fallback as a failure.
    if (!options.openUrl.empty()) {
        if (online->mode != NetworkManager::PlayMode::Offline) {
            error = "--open-url joins the room of its link: not with --online";
            return false;
        }
        // The room is the link's, known once it has been read.
        online = OnlineChoice{NetworkManager::PlayMode::OnlineJoin, {}};
    }
    // Without its rounds the mode could never start one: refuse it here, with the reason logged.
    if (!BattleRoyale::LoadModeSettings(kBattleRoyaleModeAsset)) {
        error = std::string("the battle-royale rounds (assets/modes/") + kBattleRoyaleModeAsset +
                ".json) cannot be used; see the log above";
        return false;
    }
    Engine::Random::InitState(options.seed);
    const std::optional<Services::HostPort> server = ParseServer(options.server, error);
    if (!server) {
        return false;
    }
    Net::Client& client = GameKit::NetworkClient::Install(world);
    // Starts from the client's own settings so that fields other than the address and port keep
    // their values.
    Net::ConnectionSettings connection = client.settings();
    connection.serverAddress = server->host;
    connection.port = server->port;
    client.SetSettings(connection);
    Services::RemoteConfigService& config = Services::RemoteConfigService::Install(world);
    // Naming a server or a config URL is enough to fetch the remote config, even for offline play;
    // the cached branch runs when neither is given and no online play is asked for.
    if (online->mode != NetworkManager::PlayMode::Offline || !options.server.empty() ||
        !options.configUrl.empty()) {
        const std::optional<Services::HttpUrl> configUrl =
            ParseConfigUrl(options.configUrl, *server, error);
        if (!configUrl) {
            return false;
        }
        config.SetUrl(*configUrl);
        // Private rooms share their link, and a link's room is joined, through the server's
        // HTTP side (the game manager's link part does both).
        MatchDirector::AddInviteLinks(world, configUrl, false);
    } else {
        // Offline play needs no server: the cached settings serve.
        config.SetFetchEnabled(false);
        std::string unused;
        MatchDirector::AddInviteLinks(world, ParseConfigUrl(options.configUrl, *server, unused),
                                      false);
    }
    // These statics belong to the classes, not to the world, so what an earlier run in the same
    // process left must go before the new scene is built.
    NetworkManager::ResetStatics();
    GameKit::LoadingScreen::ResetStatics();

    BattleRoyaleSceneOptions scene;
    scene.bot = options.bot;
    scene.verbose = options.verbose;
    // A link is acted on in the first level, which loads in an offline room.
    scene.autoPlayOffline =
        online->mode == NetworkManager::PlayMode::Offline || !options.openUrl.empty();
    RegisterBattleRoyaleScene(world, scene);

    Engine::SceneObject& object = world.CreateObject("BattleRoyaleDirector");
    object.AddComponent<BattleRoyaleDirector>(options, *online);
    // The rounds are scene loads; without this the director, with its points and timers, would go
    // with the first scene.
    world.DontDestroyOnLoad(object);
    return true;
}

// Gives the live account, which grows as matches are played and is cleared by the next setup; copy
// it to keep it.
const BattleRoyaleMatchReport& BattleRoyaleMatchAccount() {
    return account;
}

BattleRoyaleMatchReport RunBattleRoyaleMatch(const BattleRoyaleMatchOptions& options,
                                             double maxSeconds) {
    const bool realTime = !options.online.empty() || !options.openUrl.empty();
    return MatchDirector::Run(
        options, maxSeconds, realTime, &SetUpBattleRoyaleMatch, account, [](Engine::World& world) {
            if (auto* director = world.FindObjectOfType<BattleRoyaleDirector>()) {
                director->Watch();
            }
        });
}

}  // namespace Content
