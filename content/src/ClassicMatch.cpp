#include "content/ClassicMatch.h"
#include "CarAccount.h"

#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "AdsScreens.h"
#include "MatchDirector.h"
#include "RewardScreen.h"
#include "ShareSheet.h"
#include "ads/AdsManager.h"
#include "config/RemoteConfigVolteka.h"
#include "content/ClassicMatchScene.h"
#include "content/OnlinePlay.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/links/InviteLinkSharing.h"
#include "gameplay/links/InviteLinks.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "presentation/Localisation.h"
#include "progression/MoneyManager.h"
#include "publisher/PublisherSdk.h"
#include "render/RenderSystem.h"
#include "rewards/MoneyReward.h"
#include "rewards/SkinReward.h"
#include "services/Analytics.h"
#include "services/HttpUrl.h"
#include "services/RemoteConfigService.h"

namespace Content {

namespace {

using GameKit::NetworkManager;
using GameKit::NetworkPlayerController;
using GameKit::PlayerController;
using State = GameplayManagerVolteka::State;

ClassicMatchReport account;

// Long enough to read the result, short enough for runs of many matches.
constexpr float kRestartDelaySeconds = 2.f;

// Writes the account and the events log, restarts after each match and ends the run. It lives
// across scene loads, as the network manager does.
class ClassicMatchDirector : public Engine::Component {
public:
    ClassicMatchDirector(ClassicMatchOptions options, OnlineChoice online)
        : options_(std::move(options)), online_(std::move(online)) {}

    void OnCreate() override {
        record_.OpenEvents(options_.eventsFile);
        const Engine::Ref<ClassicMatchDirector> self(this);
        deadToken_ = PlayerController::onPlayerDead.Add([self](PlayerController& car) {
            if (ClassicMatchDirector* director = self.get()) {
                director->OnCarDead(car);
            }
        });
        contactToken_ =
            ContactExplosion::onContact.Add([self](Engine::Rigidbody& a, Engine::Rigidbody& b) {
                if (ClassicMatchDirector* director = self.get()) {
                    director->OnContact(a, b);
                }
            });
        sceneToken_ = world().scenes().sceneLoaded.Add([self](Engine::Scene) {
            if (ClassicMatchDirector* director = self.get()) {
                director->OnSceneLoaded();
            }
        });
        rebootToken_ = NetworkManager::onRebootOnlineEnd.Add(
            [self](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&,
                   bool success) {
                if (ClassicMatchDirector* director = self.get()) {
                    director->Line(fmt::format("online play ({}) {}", GameKit::ToString(mode),
                                               success ? "reached a room" : "failed"));
                }
            });
        if (!options_.openUrl.empty()) {
            link_ = std::make_unique<MatchDirector::LinkRun>(record_, options_.openUrl, online_,
                                                             [this] { OnOnlineFailed(); });
        }
    }

    void OnDestroyed() override {
        PlayerController::onPlayerDead.Remove(deadToken_);
        ContactExplosion::onContact.Remove(contactToken_);
        NetworkManager::onRebootOnlineEnd.Remove(rebootToken_);
        world().scenes().sceneLoaded.Remove(sceneToken_);
        Unwatch();
        if (GameKit::PlayerManager* players = players_.get()) {
            players->onPlayerAdded.Remove(addedToken_);
            players->onPlayerRemoved.Remove(removedToken_);
        }
    }

    void OnFirstFrame() override {
        if (link_) {
            link_->Open();
            return;
        }
        MatchDirector::StartOnline(online_);
    }

    // Each new scene's manager (and, with the first, the persistent registry) is watched from its
    // first callback on.
    void OnSceneLoaded() { Watch(); }

    void OnFrame() override {
        // A sponsored break on screen is watched to its end (or closed) before the next match.
        if (restartAt_.has_value() && Engine::Time::time() >= *restartAt_ &&
            !Publisher::CurrentBreak().has_value()) {
            // A skin unlocked by this match is asked for after the money's break, not over it.
            if (options_.bot && !skinAsked_) {
                skinAsked_ = true;
                if (AskForTheSkin()) {
                    return;
                }
            }
            restartAt_.reset();
            Next();
        }
    }

private:
    // The match under way, counted from 1.
    int Match() const { return static_cast<int>(account.results.size()) + 1; }
    void Line(const std::string& text) { record_.Line(text); }
    void Event(nlohmann::json json) { record_.Event(std::move(json), Match()); }

    // Follows the gameplay manager of each new scene and the persistent registry.
    void Watch() {
        if (!players_.IsLive()) {
            if (GameKit::PlayerManager* players = GameKit::PlayerManager::Instance()) {
                players_ = Engine::Ref(players);
                const Engine::Ref<ClassicMatchDirector> self(this);
                addedToken_ = players->onPlayerAdded.Add([self](PlayerController& car) {
                    if (ClassicMatchDirector* director = self.get()) {
                        director->OnCarAdded(car);
                    }
                });
                removedToken_ = players->onPlayerRemoved.Add([self](PlayerController& car) {
                    if (ClassicMatchDirector* director = self.get()) {
                        director->OnCarRemoved(car);
                    }
                });
            }
        }
        auto* manager =
            dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
        if (manager == nullptr || manager == manager_.get()) {
            return;
        }
        Unwatch();
        manager_ = Engine::Ref(manager);
        const Engine::Ref<ClassicMatchDirector> self(this);
        stateToken_ = manager->onStateChange.Add([self](State state, State previous) {
            if (ClassicMatchDirector* director = self.get()) {
                director->OnStateChange(state, previous);
            }
        });
    }

    void Unwatch() {
        if (GameplayManagerVolteka* manager = manager_.get()) {
            manager->onStateChange.Remove(stateToken_);
        }
        manager_ = {};
        stateToken_ = 0;
    }

    void OnStateChange(State state, State previous) {
        (void)previous;
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
        if (state == State::Loading && room != nullptr && room->isOffline() &&
            online_.mode != NetworkManager::PlayMode::Offline && !AwaitingLink()) {
            OnOnlineFailed();
            if (world().quitRequested()) {
                return;
            }
        }
        if (!controlsShown_ &&
            (state == State::PendingLocalPlayerInput || state == State::PendingStartMatch)) {
            controlsShown_ = true;
            if (options_.onLine) {
                options_.onLine(UniLocalisation::Localisation::GetString("Match_Controls"));
            }
        }
        std::string where;
        if (state == State::Loading && room != nullptr) {
            where = room->isOffline() ? " (offline room)"
                                      : fmt::format(" (room {}, {} of {} players)", room->name(),
                                                    room->playerCount(), room->maxPlayers());
        }
        Line(fmt::format("state {}{}", ToString(state), where));
        Event({{"event", "state"}, {"state", std::string(ToString(state))}});
        if (state == State::LevelCompleted) {
            OnMatchEnd(room);
        }
        // Lost online before the ranks were known: no rank rather than a guessed one.
        if (state == State::Error && manager_.get() != nullptr &&
            manager_.get()->endedWithoutRank()) {
            Line("no result: the match ended before its ranks were known");
            Event({{"event", "no-result"}});
        }
    }

    bool AwaitingLink() const { return link_ && link_->awaiting(); }

    // The network manager (or the match flow) fell back to an offline room.
    void OnOnlineFailed() {
        account.onlineFailure =
            MatchDirector::OnlineFailed(record_, world(), NetworkManager::lastOnlineFailure(),
                                        options_.stopOnOnlineFailure, Match());
    }

    void OnMatchEnd(const Net::Room* room) {
        ClassicMatchResult result;
        if (const GameScoreManager* scores = GameScoreManager::Instance()) {
            result.rank = scores->levelCompletedRank();
            result.points = scores->levelCompletedScore();
            result.best = scores->bestScore();
        }
        result.online = room != nullptr && !room->isOffline();
        result.room = room != nullptr ? room->name() : std::string();
        // Logged before it is counted: the event belongs to the match that just ended.
        nlohmann::json json = {{"event", "result"},       {"rank", result.rank},
                               {"points", result.points}, {"best", result.best},
                               {"online", result.online}, {"room", result.room}};
        // Online, the order every client of the match agreed on (view ids from the winner on).
        if (const GameplayManagerVolteka* manager = manager_.get(); manager && result.online) {
            if (const auto ranking = manager->ranking()) {
                json["ranking"] = *ranking;
            }
        }
        Event(std::move(json));
        account.results.push_back(result);
        record_.Plain(fmt::format("result: mode=classic rank={} points={} best={}", result.rank,
                                  result.points, result.best));
        if (options_.bot) {
            AskToMultiplyTheReward();
        }
        if (options_.autoRestart) {
            restartAt_ = Engine::Time::time() + kRestartDelaySeconds;
            skinAsked_ = false;
        }
    }

    // A bot takes the reward screen's ×3 whenever a simulated viewer is there to watch the
    // sponsored break; with the window's player as viewer the choice stays theirs.
    void AskToMultiplyTheReward() {
        using GameFramework::SimpleGame::MultiplyMoneyRewardButton;
        if (Publisher::CurrentViewer() == Publisher::Viewer::Player) {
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

    // A bot asks for an unlocked skin with a sponsored break whenever a simulated viewer is
    // there to watch it, as it does for ×3. True when a break was asked for.
    bool AskForTheSkin() {
        using GameFramework::SimpleGame::GetSkinRewardButton;
        using GameFramework::SimpleGame::SkinRewardManager;
        const SkinRewardManager* skins = SkinRewardManager::Instance();
        if (Publisher::CurrentViewer() == Publisher::Viewer::Player || skins == nullptr ||
            !skins->SkinHasBeenUnlocked() || skins->RewardSettled()) {
            return false;
        }
        const UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
        auto* get = world().FindObjectOfType<GetSkinRewardButton>(true);
        if (ads == nullptr || get == nullptr || !ads->RewardedAdAvailable()) {
            return false;
        }
        Line("skin reward: watching a sponsored break for " + RewardScreen::SkinToReward());
        get->OnClick();
        return true;
    }

    // The unlocked skin of the match just ended: a bot takes it when its break was watched to
    // the end (the claim then shows), else refuses it; the window's player decides for themself.
    void SettleSkinReward() {
        using GameFramework::SimpleGame::ClaimSkinRewardActivator;
        using GameFramework::SimpleGame::SkinRewardManager;
        SkinRewardManager* skins = SkinRewardManager::Instance();
        if (!options_.bot || Publisher::CurrentViewer() == Publisher::Viewer::Player ||
            skins == nullptr || !skins->SkinHasBeenUnlocked() || skins->RewardSettled()) {
            return;
        }
        const std::string id = RewardScreen::SkinToReward();
        const auto* claim = world().FindObjectOfType<ClaimSkinRewardActivator>(true);
        const bool obtained = claim != nullptr && claim->RewardObtained();
        if (obtained) {
            skins->GiveReward();
        } else {
            skins->LoseReward();
        }
        record_.Plain(fmt::format("skin reward: {} {}", id, obtained ? "unlocked" : "refused"));
        record_.Event({{"event", "skin-reward"}, {"skin", id}, {"unlocked", obtained}},
                      static_cast<int>(account.results.size()));
    }

    // The reward of the match just ended, claimed before the next one.
    void ClaimReward() {
        using GameFramework::SimpleGame::MoneyRewardManager;
        MoneyRewardManager* rewards = MoneyRewardManager::Instance();
        if (rewards == nullptr || rewards->RewardGiven()) {
            return;
        }
        const int amount = rewards->CurrentReward();
        const bool multiplied = rewards->RewardMultiplied();
        rewards->GiveReward();
        const int total = UniMoney::MoneyManager::GetMoney(RewardScreen::kMoney);
        record_.Plain(fmt::format("reward: +{} {}{} ({} in all)", amount, rewards->CurrentMoney(),
                                  multiplied ? " (x3)" : "", total));
        // Counted with the match it paid for.
        record_.Event(
            {{"event", "reward"}, {"money", amount}, {"multiplied", multiplied}, {"total", total}},
            static_cast<int>(account.results.size()));
    }

    void Next() {
        ClaimReward();
        SettleSkinReward();
        if (MatchDirector::RunGoesOn(record_, world(), static_cast<int>(account.results.size()),
                                     options_.matches, account.ok, account.matchStartedAt)) {
            MatchDirector::EnterNextMatch(online_);
        }
    }

    void OnCarAdded(PlayerController& car) { MatchDirector::CarAdded(record_, car, true, Match()); }

    void OnCarDead(PlayerController& car) { MatchDirector::CarOut(record_, car, true, Match()); }

    // A car copy that goes without dying here (an AI car destroyed by the master, a player who
    // left) is out as well.
    void OnCarRemoved(PlayerController& car) {
        if (car.isDead() || manager_.get() == nullptr || !manager_.get()->isStatePlaying()) {
            return;
        }
        Line(fmt::format("{} is out (removed)", CarLabel(car)));
        nlohmann::json json = CarJson(car, true);
        json["event"] = "death";
        json["removed"] = true;
        Event(std::move(json));
    }

    void OnContact(Engine::Rigidbody& a, Engine::Rigidbody& b) {
        const std::optional<std::int32_t> idA = NetworkPlayerController::FindPlayerViewID(&a);
        const std::optional<std::int32_t> idB = NetworkPlayerController::FindPlayerViewID(&b);
        Event({{"event", "contact"}, {"a", idA.value_or(0)}, {"b", idB.value_or(0)}});
    }

    ClassicMatchOptions options_;
    OnlineChoice online_;
    MatchDirector::Record record_{account.lines, options_.onLine};
    // The run's invite link, when one opened it.
    std::unique_ptr<MatchDirector::LinkRun> link_;
    // Every car's model as this client shows it, a player's car once its player's model is in.
    Engine::ScopedConnection<PlayerControllerVolteka&> modelShown_{
        PlayerControllerVolteka::onModelShown, [this](PlayerControllerVolteka& car) {
            nlohmann::json json = CarJson(car, true);
            json["event"] = "model";
            Event(std::move(json));
        }};
    Engine::Ref<GameplayManagerVolteka> manager_;
    Engine::Ref<GameKit::PlayerManager> players_;
    std::optional<float> restartAt_;
    bool skinAsked_ = false;
    bool controlsShown_ = false;
    std::uint64_t deadToken_ = 0;
    std::uint64_t contactToken_ = 0;
    std::uint64_t rebootToken_ = 0;
    std::uint64_t sceneToken_ = 0;
    std::uint64_t stateToken_ = 0;
    std::uint64_t addedToken_ = 0;
    std::uint64_t removedToken_ = 0;
};

// Events sent while online go to the game server's HTTP side, beside its remote configuration.
void SetAnalyticsEndpoint(std::optional<Services::HttpUrl> httpSide) {
    if (httpSide) {
        httpSide->path = "/analytics";
    }
    Services::Analytics::SetEndpoint(std::move(httpSide));
}

}  // namespace

bool SetUpClassicMatch(Engine::World& world, const ClassicMatchOptions& options,
                       std::string& error) {
    account = ClassicMatchReport{};
    Engine::Random::InitState(options.seed);
    if (!AdsScreens::StartSdk(options.ads)) {
        error = "--ads " + options.ads + ": expected accept, decline or unavailable";
        return false;
    }
    std::optional<OnlineChoice> online = ParseOnlineChoice(options.online, true);
    if (!online) {
        error = "--online " + options.online + ": expected quick, create or join:ROOM";
        return false;
    }
    if (!options.openUrl.empty()) {
        if (online->mode != NetworkManager::PlayMode::Offline) {
            error = "--open-url joins the room of its link: not with --online";
            return false;
        }
        // The room is the link's, known once it has been read.
        online = OnlineChoice{NetworkManager::PlayMode::OnlineJoin, {}};
    }
    if (online->mode != NetworkManager::PlayMode::Offline) {
        const std::optional<Services::HostPort> parsed = ParseServer(options.server, error);
        const std::optional<Services::HttpUrl> configUrl =
            parsed ? ParseConfigUrl(options.configUrl, *parsed, error) : std::nullopt;
        if (!configUrl) {
            return false;
        }
        const Services::HostPort server = *parsed;
        Net::Client& client = GameKit::NetworkClient::Install(world);
        Net::ConnectionSettings connection = client.settings();
        connection.serverAddress = server.host;
        connection.port = server.port;
        client.SetSettings(connection);
        Services::RemoteConfigService::Install(world).SetUrl(*configUrl);
        MatchDirector::AddInviteLinks(world, configUrl, true);
        SetAnalyticsEndpoint(configUrl);
    } else {
        // Offline play needs no server: the cached settings serve, and a server is asked only
        // when one was named. The cover's online buttons reach the named one (or the default).
        const std::optional<Services::HostPort> parsed = ParseServer(options.server, error);
        if (!parsed) {
            return false;
        }
        Net::Client& client = GameKit::NetworkClient::Install(world);
        Net::ConnectionSettings connection = client.settings();
        connection.serverAddress = parsed->host;
        connection.port = parsed->port;
        client.SetSettings(connection);
        Services::RemoteConfigService& config = Services::RemoteConfigService::Install(world);
        config.SetFetchEnabled(false);
        if (!options.server.empty() || !options.configUrl.empty()) {
            const std::optional<Services::HttpUrl> configUrl =
                ParseConfigUrl(options.configUrl, *parsed, error);
            if (!configUrl) {
                return false;
            }
            config.SetUrl(*configUrl);
            config.SetFetchEnabled(true);
        }
        std::string unused;
        const std::optional<Services::HttpUrl> httpSide =
            ParseConfigUrl(options.configUrl, *parsed, unused);
        MatchDirector::AddInviteLinks(world, httpSide, true);
        SetAnalyticsEndpoint(httpSide);
    }
    // A run starts like a fresh program (the invite links' part did the same above).
    NetworkManager::ResetStatics();
    GameKit::LoadingScreen::ResetStatics();

    ClassicMatchSceneOptions scene;
    scene.bot = options.bot;
    scene.mapSize = options.mapSize;
    scene.numPlayers = options.numPlayers;
    // A link is acted on in the first level, which loads in an offline room.
    scene.autoPlayOffline =
        online->mode == NetworkManager::PlayMode::Offline || !options.openUrl.empty();
    scene.verbose = options.verbose;
    RegisterClassicMatchScene(world, scene);

    Engine::SceneObject& object = world.CreateObject("ClassicMatchDirector");
    object.AddComponent<ClassicMatchDirector>(options, *online);
    world.DontDestroyOnLoad(object);
    return true;
}

const ClassicMatchReport& ClassicMatchAccount() {
    return account;
}

ClassicMatchReport RunClassicMatch(const ClassicMatchOptions& options, double maxSeconds) {
    const bool realTime = !options.online.empty() || !options.openUrl.empty();
    return MatchDirector::Run(options, maxSeconds, realTime, &SetUpClassicMatch, account);
}

}  // namespace Content
