/*
 * Feeds game and network events to analytics and decides when an interstitial may be offered. The
 * analytics manager subscribes on awake, and its handlers all go through OnEvent, which logs the
 * event and sends it. The two opportunity classes listen for a Continue click and for a game load,
 * and both call the shared Invoke function, whose static event the analytics manager also hears.
 * Each subscription is undone with its stored token on destroy.
 */
#include "analytics/NetworkAnalyticsManager.h"

#include "ads/AdsManager.h"
#include "engine/Log.h"
#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "players/PlayerManager.h"
#include "services/Analytics.h"

namespace GameKit {

bool NetworkAnalyticsManager::IsOnline() {
    return NetworkManager::IsConnectedAndReady() && !NetworkManager::OfflineMode();
}

int NetworkAnalyticsManager::NumPlayerControllers() {
    const PlayerManager* players = PlayerManager::InstanceDoNotFind();
    return players != nullptr ? players->numPlayers() : 0;
}

int NetworkAnalyticsManager::NumRoomPlayers() {
    const Net::Client* client = NetworkClient::Current();
    const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
    // The online test comes first because an offline game may also have a room, whose players must
    // not be counted here.
    return IsOnline() && room != nullptr ? room->playerCount() : 0;
}

int NetworkAnalyticsManager::NumServerPlayers() {
    const Net::Client* client = NetworkClient::Current();
    return client != nullptr ? client->playersOnServer() : 0;
}

void NetworkAnalyticsManager::OnEvent(const std::string& eventName, std::optional<int> arg0,
                                      std::optional<int> arg1, bool testOnline) {
    const bool online = IsOnline();
    // Leaves before the log line as well, so a skipped event leaves no trace.
    if (testOnline && !online) {
        return;
    }
    std::string text = "OnEvent: eventName=" + eventName;
    Services::Analytics::Table data;
    // Each argument is tested on its own, and a given 0 still counts as given:
    // OnEvent("OnGameStarted", 3, 0) logs "OnEvent: eventName=OnGameStarted, arg0=3, arg1=0" and
    // sends both values.
    if (arg0) {
        text += ", arg0=" + std::to_string(*arg0);
        data.emplace_back("arg0", static_cast<long long>(*arg0));
    }
    if (arg1) {
        text += ", arg1=" + std::to_string(*arg1);
        data.emplace_back("arg1", static_cast<long long>(*arg1));
    }
    Engine::Log::Info(text);
    Services::Analytics::Send(eventName, data, online);
}

void NetworkAnalyticsManager::OnSingletonAwake() {
    offlineDone = NetworkManager::onPlayOfflineDone.Add([] { OnEvent("OnPlayOfflineDone"); });
    rebootEnd = NetworkManager::onRebootOnlineEnd.Add(
        [](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&, bool success) {
            // The outcome is part of the event name, as in "Reboot.MODE.Success", so each mode and
            // result is a separate event without arguments.
            OnEvent("Reboot." + std::string(ToString(mode)) + (success ? ".Success" : ".Fail"));
        });
    started = GameplayManager::onStarted.Add([] {
        if (IsOnline()) {
            // arg0 and arg1 depend on the name: room and application-wide players online, local
            // player controllers and a fixed 0 otherwise.
            OnEvent("OnGameStarted.Online", NumRoomPlayers(), NumServerPlayers());
        } else {
            OnEvent("OnGameStarted", NumPlayerControllers(), 0);
        }
    });
    levelCompleted = GameplayManager::onLevelCompleted.Add(
        [] { OnEvent(IsOnline() ? "OnGameLevelCompleted.Online" : "OnGameLevelCompleted"); });
    interstitial = NotifyInterstitialOpportunity::onNotifyInterstitialOpportunity.Add(
        [] { OnEvent("OnNotifyInterstitialOpportunity"); });
}

void NetworkAnalyticsManager::OnSingletonDestroy() {
    NetworkManager::onPlayOfflineDone.Remove(offlineDone);
    NetworkManager::onRebootOnlineEnd.Remove(rebootEnd);
    GameplayManager::onStarted.Remove(started);
    GameplayManager::onLevelCompleted.Remove(levelCompleted);
    NotifyInterstitialOpportunity::onNotifyInterstitialOpportunity.Remove(interstitial);
}

void NotifyInterstitialOpportunity::InvokeNotifyInterstitialOpportunity() {
    UniAds::AdsManager* ads = UniAds::AdsManager::Instance();
    if (ads == nullptr) {
        return;
    }
    // The ads manager is told before the listeners. With no ads manager neither step happens, so
    // analytics records no opportunity either.
    ads->NotifyInterstitialPlacementOpportunity();
    onNotifyInterstitialOpportunity.Invoke();
}

void NotifyInterstitialOpportunityOnLevelCompletedClickContinue::OnSingletonAwake() {
    token = GameplayManager::onLevelCompletedClickContinue.Add([](bool allowInterstitial) {
        // The flag comes with the click; false means this Continue must not offer an interstitial.
        if (allowInterstitial) {
            InvokeNotifyInterstitialOpportunity();
        }
    });
}

void NotifyInterstitialOpportunityOnLevelCompletedClickContinue::OnSingletonDestroy() {
    GameplayManager::onLevelCompletedClickContinue.Remove(token);
}

void NotifyInterstitialOpportunityOnLoadGame::OnSingletonAwake() {
    const Engine::Ref<NotifyInterstitialOpportunityOnLoadGame> self(this);
    startToken = GameFramework::Game::onGameStart.Add([self] {
        if (NotifyInterstitialOpportunityOnLoadGame* me = self.get()) {
            me->_onGameStartReceived = true;
        }
    });
    loadToken = GameFramework::Game::onLoadGame.Add([self] {
        NotifyInterstitialOpportunityOnLoadGame* me = self.get();
        // With load, start, load, load, only the second load notifies: the first finds the flag
        // unset and the third finds it already used. Several starts before one load also count
        // once.
        if (me != nullptr && me->_onGameStartReceived) {
            // Cleared before the call, so a load triggered by one of the listeners would not
            // notify a second time.
            me->_onGameStartReceived = false;
            InvokeNotifyInterstitialOpportunity();
        }
    });
}

void NotifyInterstitialOpportunityOnLoadGame::OnSingletonDestroy() {
    GameFramework::Game::onGameStart.Remove(startToken);
    GameFramework::Game::onLoadGame.Remove(loadToken);
}

}  // namespace GameKit
