#pragma once

#include <string>
#include <vector>

namespace Content {

// How the network demo connects. Empty fields take the defaults of volteka-server.
struct NetworkDemoOptions {
    // "HOST:PORT" of the game server (UDP); default 127.0.0.1:5055.
    std::string server;
    // The remote configuration; default http://HOST:PORT+1/config of the game server.
    std::string configUrl;
    // "quick", "create" or "join:ROOM".
    std::string online = "quick";
    // Bounds on the whole run and on one connect attempt, in real time.
    double maxSeconds = 30.0;
    int connectTimeoutMs = 3000;
    // The network manager's own step and callback lines in the log.
    bool verbose = false;
};

struct NetworkDemoReport {
    // Empty when the options were usable.
    std::string error;
    // What happened, in order: every state of the network manager, the reboot notifications,
    // the remote configuration's outcome. Each line starts with the real time of the run.
    std::vector<std::string> lines;
    // Callbacks the scene's gameplay manager heard.
    std::vector<std::string> callbacks;
    bool startedOffline = false;
    bool reachedOnlineRoom = false;
    std::string onlineRoomName;
    bool endedInOfflineRoom = false;
    bool lastRebootPlayOnlineFailed = false;
    bool lastRebootJoinRoomFailed = false;
    std::string remoteConfigStatus;  // "Success", "Failed", or empty when nothing came back
    std::string remoteConfigOrigin;  // "Default", "Cached" or "Remote"
    int onlineStartMatchDuration = 0;
    int onlineMinPlayersOverride = 0;
    bool onlineFillWithAIsOverride = false;
    double seconds = 0;
    long frames = 0;
    // The run did what it should: online and back offline, or (server unreachable, join
    // refused) a fallback to offline with lastRebootPlayOnlineFailed set; always ending offline.
    bool ok = false;
};

// A headless run of the game's first scenes against a game server: start offline, reboot into
// the online mode, land in an online room, reboot back offline. With the server unreachable the
// reboot falls back to an offline room. Real time passes (the client talks to a real server);
// the run ends when the script is done or after maxSeconds.
NetworkDemoReport RunNetworkDemo(const NetworkDemoOptions& options);

}  // namespace Content
