#pragma once

#include <optional>
#include <string>

#include "core/Singleton.h"
#include "engine/Event.h"
#include "network/NetworkManager.h"

namespace GameKit {

// Turns moments of the network and game flow into named analytics events: the end of the
// offline start, each online attempt's outcome, game starts and completed levels, interstitial
// opportunities. Persistent.
class NetworkAnalyticsManager : public Singleton<NetworkAnalyticsManager> {
public:
    bool SingletonDontDestroyOnLoad() const override { return true; }

    // Connected, ready and not offline.
    static bool IsOnline();
    // Registered player controllers (0 without a player manager).
    static int NumPlayerControllers();
    // The room's players when online, else 0.
    static int NumRoomPlayers();
    // The service's count of players across the whole application.
    static int NumServerPlayers();

    // Logs "OnEvent: eventName=NAME[, arg0=V][, arg1=V]" and hands the event to the engine's
    // analytics service (posted to the server when online). With testOnline, nothing offline.
    static void OnEvent(const std::string& eventName, std::optional<int> arg0 = std::nullopt,
                        std::optional<int> arg1 = std::nullopt, bool testOnline = false);

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    Engine::Event<>::Token offlineDone = 0;
    Engine::Event<NetworkManager::PlayMode, const NetworkManager::RebootContext&, bool>::Token
        rebootEnd = 0;
    Engine::Event<>::Token started = 0;
    Engine::Event<>::Token levelCompleted = 0;
    Engine::Event<>::Token interstitial = 0;
};

// Tells the ads manager, when there is one, that an interstitial may be shown now, and then
// everybody who listens. Persistent.
class NotifyInterstitialOpportunity : public Singleton<NotifyInterstitialOpportunity> {
public:
    static inline Engine::Event<> onNotifyInterstitialOpportunity;

    bool SingletonDontDestroyOnLoad() const override { return true; }

    // Nothing without an ads manager.
    static void InvokeNotifyInterstitialOpportunity();
};

// At a level-completed Continue that allows one.
class NotifyInterstitialOpportunityOnLevelCompletedClickContinue
    : public NotifyInterstitialOpportunity {
protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    Engine::Event<bool>::Token token = 0;
};

// At a game load that follows a started game: never at the first load, and two loads without a
// game between them count once.
class NotifyInterstitialOpportunityOnLoadGame : public NotifyInterstitialOpportunity {
protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    bool _onGameStartReceived = false;
    Engine::Event<>::Token startToken = 0;
    Engine::Event<>::Token loadToken = 0;
};

}  // namespace GameKit
