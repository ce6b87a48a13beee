/*
 * Plays a scripted network session and returns what happened as a report: start offline, try to go
 * online, stay briefly, go back offline. The options are parsed first, so bad ones return before a
 * world exists. After that the event watches are connected, the client and the configuration
 * service are set up, and the first scene is loaded. A frame loop then moves a Phase forward by
 * polling the manager's state and the flags set by the reboot events. The watches write into
 * locals of RunNetworkDemo, so none of them may outlive the call.
 */
#include "content/NetworkDemo.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <thread>

#include "config/RemoteConfigVolteka.h"
#include "content/NetworkScenes.h"
#include "content/OnlinePlay.h"
#include "engine/Event.h"
#include "engine/World.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "render/RenderSystem.h"
#include "services/HttpUrl.h"
#include "services/RemoteConfigService.h"

namespace Content {

namespace {

using GameKit::NetworkManager;
using Clock = std::chrono::steady_clock;

// Simulated time per step. With at least 4 ms of real time per frame, simulated time runs at most
// about four times as fast as the clock (16.7 / 4).
constexpr float kFrameSeconds = 1.f / 60.f;
// Real time per frame: enough for the server's answers to arrive, short enough for a quick run.
constexpr auto kFramePause = std::chrono::milliseconds(4);
// How long the run stays in the online room before going back offline.
constexpr double kOnlineStaySeconds = 0.5;

}  // namespace

// Bad options or a missing manager give a report with `error` set; every other run ends with `ok`
// telling the outcome.
NetworkDemoReport RunNetworkDemo(const NetworkDemoOptions& options) {
    NetworkDemoReport report;
    std::string error;
    const std::optional<Services::HostPort> parsedServer = ParseServer(options.server, error);
    // The URL may be derived from the server, so it is parsed only once the server is known.
    // Either failure leaves its text in `error`, which lets one check on configUrl cover both.
    const std::optional<Services::HttpUrl> configUrl =
        parsedServer ? ParseConfigUrl(options.configUrl, *parsedServer, error) : std::nullopt;
    if (!configUrl) {
        report.error = error;
        return report;
    }
    // configUrl has a value only if parsedServer has one, so this dereference needs no check of
    // its own.
    const Services::HostPort server = *parsedServer;
    // With false, an empty choice is an error here rather than a wish to stay offline.
    const std::optional<OnlineChoice> online = ParseOnlineChoice(options.online, false);
    if (!online) {
        report.error = "--online " + options.online + ": expected quick, create or join:ROOM";
        return report;
    }

    // A run starts like a fresh program.
    NetworkManager::ResetStatics();
    GameKit::LoadingScreen::ResetStatics();

    const Clock::time_point start = Clock::now();
    // Real time on a steady clock. The run's limit and the stay in the online room are both
    // measured with it, not with simulated frames.
    auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto line = [&](const std::string& text) {
        report.lines.push_back(fmt::format("[{:6.2f} s] {}", seconds(), text));
    };

    // Written by endWatch and read only in the Online phase, where they tell a finished attempt
    // from one still under way.
    bool rebootEnded = false;
    bool rebootSucceeded = false;
    Engine::ScopedConnection<NetworkManager::PlayMode, const NetworkManager::RebootContext&>
        beginWatch(NetworkManager::onRebootOnlineBegin,
                   [&](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&) {
                       line("reboot into " + std::string(GameKit::ToString(mode)));
                   });
    Engine::ScopedConnection<NetworkManager::PlayMode, const NetworkManager::RebootContext&, bool>
        endWatch(
            NetworkManager::onRebootOnlineEnd,
            [&](NetworkManager::PlayMode mode, const NetworkManager::RebootContext&, bool success) {
                rebootEnded = true;
                rebootSucceeded = success;
                line("reboot into " + std::string(GameKit::ToString(mode)) +
                     " ended: " + (success ? "success" : "failed"));
            });
    // This static hook points at the local report, so each return after this line has to clear it
    // first.
    NetworkCallbackLogger::onRecord = [&report](std::string_view text) {
        report.callbacks.emplace_back(text);
    };

    {
        // The inner block destroys the world before the hook is cleared at the end, so callbacks
        // raised during its teardown still reach the report.
        Engine::World world;
        Engine::RenderSystem::Of(world);
        Net::Client& client = GameKit::NetworkClient::Install(world);
        // Works on a copy and writes it back, which keeps the settings that are not changed here.
        Net::ConnectionSettings connection = client.settings();
        connection.serverAddress = server.host;
        connection.port = server.port;
        connection.connectTimeoutMs = options.connectTimeoutMs;
        client.SetSettings(connection);

        Services::RemoteConfigService& config = Services::RemoteConfigService::Install(world);
        config.SetUrl(*configUrl);
        config.SetTimeoutMs(options.connectTimeoutMs);
        // Connected before the first scene loads, so a fetch that completes early is still
        // recorded.
        Engine::ScopedConnection<const Services::ConfigResponse&> configWatch(
            config.fetchCompleted, [&](const Services::ConfigResponse& response) {
                report.remoteConfigStatus = std::string(Services::ToString(response.status));
                report.remoteConfigOrigin = std::string(Services::ToString(response.origin));
                line("remote configuration from " + configUrl->ToString() + ": " +
                     report.remoteConfigStatus + ", origin " + report.remoteConfigOrigin +
                     (response.error.empty() ? "" : " (" + response.error + ")"));
            });

        RegisterNetworkScenes(world);
        line("load scene " + std::string(kNetworkStartScene));
        // Index 0 is the start scene, as RegisterNetworkScenes requires.
        world.scenes().LoadSceneImmediate(0);
        // The start scene creates the manager, so it can only be looked up after the load. States
        // passed through during the load are therefore not seen by stateWatch.
        NetworkManager* manager = NetworkManager::Instance();
        if (manager == nullptr) {
            report.error = "the first scene has no network manager";
            NetworkCallbackLogger::onRecord = nullptr;
            return report;
        }
        manager->SetLog(options.verbose);
        Engine::ScopedConnection<NetworkManager::State> stateWatch(
            manager->onStateChange, [&](NetworkManager::State state) {
                line("NetworkManager state: " + std::string(GameKit::ToString(state)));
            });

        enum class Phase { StartOffline, Online, BackOffline, Done };
        Phase phase = Phase::StartOffline;
        double onlineSince = 0;
        // A state counts only while the manager is not busy; otherwise a room about to be left
        // could be taken for the result.
        const auto idle = [manager] { return !manager->isBusy(); };
        while (seconds() < options.maxSeconds) {
            world.Step(kFrameSeconds);
            ++report.frames;
            const NetworkManager::State state = manager->state();
            // The online attempt waits until the run has settled in an offline room, which also
            // proves the offline start for the report.
            if (phase == Phase::StartOffline && idle() &&
                state == NetworkManager::State::OfflineRoom) {
                report.startedOffline = true;
                switch (online->mode) {
                    case NetworkManager::PlayMode::OnlineCreatePrivate:
                        NetworkManager::PlayOnlineCreatePrivate();
                        break;
                    case NetworkManager::PlayMode::OnlineJoin:
                        NetworkManager::PlayOnlineJoin(online->room);
                        break;
                    // With an empty choice refused above, only the quick mode is left for this
                    // case.
                    default:
                        NetworkManager::PlayOnlineQuick();
                        break;
                }
                phase = Phase::Online;
            } else if (phase == Phase::Online && rebootEnded && idle() &&
                       (state == NetworkManager::State::OnlineRoom ||
                        state == NetworkManager::State::OfflineRoom)) {
                // The first frame here records the room and the time; later frames wait for the
                // stay to pass. A room reached at 2.0 s is left on the first frame at or after 2.5
                // s.
                if (rebootSucceeded && state == NetworkManager::State::OnlineRoom) {
                    if (!report.reachedOnlineRoom) {
                        report.reachedOnlineRoom = true;
                        onlineSince = seconds();
                        if (const Net::Room* room = client.currentRoom()) {
                            report.onlineRoomName = room->name();
                            line("in online room " + room->name() + " with " +
                                 std::to_string(room->playerCount()) + " player(s)");
                        }
                    } else if (seconds() - onlineSince >= kOnlineStaySeconds) {
                        NetworkManager::PlayOffline();
                        phase = Phase::BackOffline;
                    }
                } else {
                    // A failed attempt, or a fall back to the offline room, needs no return trip
                    // and ends the script at once.
                    phase = Phase::Done;
                }
            } else if (phase == Phase::BackOffline && idle() &&
                       state == NetworkManager::State::OfflineRoom) {
                phase = Phase::Done;
            }
            // A finished script still steps the world while the configuration fetch is pending, so
            // its result gets into the report. The time limit bounds this wait too.
            if (phase == Phase::Done && !config.fetchPending()) {
                break;
            }
            std::this_thread::sleep_for(kFramePause);
        }
        // Only a script cut short by the limit is noted; one that was merely waiting for the fetch
        // has already reached Done.
        if (phase != Phase::Done) {
            line("stopped after " + fmt::format("{:.1f}", options.maxSeconds) + " s");
        }
        // The manager's state alone is not enough: the client must also be in offline mode and
        // actually hold a room.
        report.endedInOfflineRoom = manager->state() == NetworkManager::State::OfflineRoom &&
                                    client.offlineMode() && client.currentRoom() != nullptr;
        report.lastRebootPlayOnlineFailed = NetworkManager::lastRebootPlayOnlineFailed();
        report.lastRebootJoinRoomFailed = NetworkManager::lastRebootJoinRoomFailed();
        line(fmt::format("lastRebootPlayOnlineFailed={} lastRebootJoinRoomFailed={}",
                         report.lastRebootPlayOnlineFailed, report.lastRebootJoinRoomFailed));
        if (const RemoteConfigVolteka::Settings* settings = RemoteConfigVolteka::GetSettings()) {
            report.onlineStartMatchDuration = settings->OnlineStartMatchDuration;
            report.onlineMinPlayersOverride = settings->OnlineMinPlayersOverride;
            report.onlineFillWithAIsOverride = settings->OnlineFillWithAIsOverride;
        }
        // Not reaching the online room can still be a success, provided the manager recorded the
        // failed attempt and the run ended in an offline room. Running out of time before Done
        // never is.
        report.ok = phase == Phase::Done && report.startedOffline && report.endedInOfflineRoom &&
                    (report.reachedOnlineRoom || report.lastRebootPlayOnlineFailed);
        report.seconds = seconds();
        // The manager goes with the world.
        stateWatch.Disconnect();
        world.Quit();
    }
    NetworkCallbackLogger::onRecord = nullptr;
    return report;
}

}  // namespace Content
