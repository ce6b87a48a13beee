/*
 * Follows game and network events into the analytics file and checks the exact JSON lines written.
 * Events are raised through the static signals of the network and gameplay managers, or by calling
 * OnEvent directly, and the file is then read back. The later tests cover interstitial
 * opportunities, which reach the selected ads caller and are recorded as events only when an ads
 * manager exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "analytics/NetworkAnalyticsManager.h"
#include "framework/Game.h"
#include "gameplay/GameplayManager.h"
#include "network/NetworkManager.h"
#include "services/Analytics.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;
using GameKit::NetworkAnalyticsManager;
using GameKit::NetworkManager;

// A caller that counts the opportunities the ads manager hands it.
class CountingCaller : public UniAds::AdsCaller {
public:
    int interstitials = 0;
    void NotifyInterstitialOpportunity() override { ++interstitials; }
};

// Runs analytics into a temporary file for the length of one test. The members dir and file are
// initialised before the constructor body runs, in that order, so the path is ready for Start.
// Stop comes before the directory object is destroyed.
class NetworkAnalyticsTest : public Testing::WorldTest {
protected:
    NetworkAnalyticsTest() { Services::Analytics::Start(file); }
    ~NetworkAnalyticsTest() override { Services::Analytics::Stop(); }

    std::vector<std::string> Events() {
        // Events may still be buffered, so they are flushed before reading. The file is read from
        // its beginning, so each call returns everything since the start of the test, not just
        // what is new.
        Services::Analytics::Flush();
        std::vector<std::string> names;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            names.push_back(line);
        }
        return names;
    }

    CountingCaller& AddAds() {
        auto& ads = world.CreateObject("Ads").AddComponent<UniAds::AdsManager>();
        auto& caller = world.CreateObject("Caller").AddComponent<CountingCaller>();
        // Only the selected caller is handed opportunities, so without this its counter would stay
        // at 0.
        ads.Select(&caller);
        return caller;
    }

    Testing::TempDir dir;
    std::filesystem::path file = dir.path() / "analytics.jsonl";
};

TEST_F(NetworkAnalyticsTest, EventTextsAndTables) {
    NetworkAnalyticsManager::OnEvent("OnGameStarted", 4, 0);
    NetworkAnalyticsManager::OnEvent("OnPlayOfflineDone");
    NetworkAnalyticsManager::OnEvent("OnlyArg0", 7);
    NetworkAnalyticsManager::OnEvent("OnlineOnly", 1, 2, true);  // offline here: nothing
    EXPECT_TRUE(log().Contains(LogType::Info, "OnEvent: eventName=OnGameStarted, arg0=4, arg1=0"));
    EXPECT_TRUE(log().Contains(LogType::Info, "OnEvent: eventName=OnPlayOfflineDone"));
    EXPECT_TRUE(log().Contains(LogType::Info, "OnEvent: eventName=OnlyArg0, arg0=7"));
    EXPECT_FALSE(log().ContainsSubstring(LogType::Info, "OnlineOnly"));
    // Only arguments that were passed appear under "data", and an event without any has no "data"
    // at all. A passed 0 is still written, as arg1 is in the first line.
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            R"({"data":{"arg0":4,"arg1":0},"event":"OnGameStarted"})",
                            R"({"event":"OnPlayOfflineDone"})",
                            R"({"data":{"arg0":7},"event":"OnlyArg0"})",
                        }));
}

TEST_F(NetworkAnalyticsTest, AFailedQuickPlayThenTheOfflineFallback) {
    world.CreateObject("Analytics").AddComponent<NetworkAnalyticsManager>();
    // The event name is put together from the play mode and the result: OnlineQuick with false
    // gives "Reboot.OnlineQuick.Fail", and OnlineJoin with true gives "Reboot.OnlineJoin.Success".
    NetworkManager::onRebootOnlineEnd.Invoke(NetworkManager::PlayMode::OnlineQuick, {}, false);
    NetworkManager::onPlayOfflineDone.Invoke();
    NetworkManager::onRebootOnlineEnd.Invoke(NetworkManager::PlayMode::OnlineJoin, {}, true);
    GameKit::GameplayManager::onStarted.Invoke();
    GameKit::GameplayManager::onLevelCompleted.Invoke();
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            R"({"event":"Reboot.OnlineQuick.Fail"})",
                            R"({"event":"OnPlayOfflineDone"})",
                            R"({"event":"Reboot.OnlineJoin.Success"})",
                            R"({"data":{"arg0":0,"arg1":0},"event":"OnGameStarted"})",
                            R"({"event":"OnGameLevelCompleted"})",
                        }));
}

TEST_F(NetworkAnalyticsTest, WithoutAdsNoOpportunityIsSignalled) {
    world.CreateObject("Analytics").AddComponent<NetworkAnalyticsManager>();
    GameKit::NotifyInterstitialOpportunity::InvokeNotifyInterstitialOpportunity();
    // With no ads manager the call leaves no event either, so the single line expected at the end
    // comes from the second call.
    EXPECT_TRUE(Events().empty());
    CountingCaller& caller = AddAds();
    GameKit::NotifyInterstitialOpportunity::InvokeNotifyInterstitialOpportunity();
    EXPECT_EQ(caller.interstitials, 1);
    EXPECT_EQ(Events(), std::vector<std::string>{R"({"event":"OnNotifyInterstitialOpportunity"})"});
}

TEST_F(NetworkAnalyticsTest, LoadsWithoutAGameBetweenThemSignalOnce) {
    CountingCaller& caller = AddAds();
    // Added before the first load, so that this load is seen and shown not to count.
    world.CreateObject("Opportunity")
        .AddComponent<GameKit::NotifyInterstitialOpportunityOnLoadGame>();
    auto& game = world.CreateObject("Game").AddComponent<GameFramework::Game>();
    game.restartMode = GameFramework::EGameRestartMode::ManagedRestart;
    game.CallFirstLoadGame();
    EXPECT_EQ(caller.interstitials, 0);  // the first load follows no game
    game.GameStart();
    game.LevelCompleted(true);
    game.Restart();
    // No game was started since the previous restart, so this load adds nothing and the counter
    // stays at 1.
    game.Restart();
    EXPECT_EQ(caller.interstitials, 1);
    // Starting a game is enough to make the next load count. The level need not be completed,
    // unlike in the first round.
    game.GameStart();
    game.Restart();
    EXPECT_EQ(caller.interstitials, 2);
}

}  // namespace
