/*
 * Runs one client of a short online session without a player at the controls and reports what it
 * saw. The options are checked first, then a world with an arena, spawners and a network client is
 * built, and a loop steps it through connecting, entering a room, spawning cars and waiting for
 * the other clients. Network callbacks write log lines and raise failure flags; the loop reads
 * those flags and the client's state to choose its next phase. A host creates the room and guests
 * join it, and whichever client is master adds the AI cars. The verdict rests on the list of cars
 * taken once the expected number was visible.
 */
#include "content/RoomDemo.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "arena/HexGrid.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "content/OnlinePlay.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/NetworkGameplayManager.h"
#include "network/NetworkPlayerNumbering.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "services/HttpUrl.h"
#include "spawning/NetworkPlayerManager.h"
#include "spawning/NetworkTemplatePool.h"
#include "spawning/PlayerSpawnerManager.h"

namespace Content {

namespace {

using Clock = std::chrono::steady_clock;
using SpawnType = GameKit::NetworkPlayerManager::PlayerControllerType;

// Simulated time per step, separate from the real clock that limits the run. With the 4 ms pause
// and quick steps, 60 frames simulate one second in about a quarter of a real one.
constexpr float kFrameSeconds = 1.f / 60.f;
// Real time per frame: enough for the server's answers to arrive, short enough for a quick run.
constexpr auto kFramePause = std::chrono::milliseconds(4);
// Lets a guest start before its host: a refused join is repeated, but not more often than this.
constexpr double kJoinRetrySeconds = 0.5;
constexpr int kMapSize = 12;
// Caps people and AI cars together as well as the room itself. Two players with two AI cars fit;
// three with two are refused before connecting.
constexpr std::uint8_t kMaxPlayers = 4;
// The demo's own player property: this client has listed every car.
constexpr const char* kListedKey = "RDLs";

// Loaded and started at once: the demo has no countdown.
class RoomDemoGameplayManager : public GameKit::NetworkGameplayManager {
public:
    void OnFirstFrame() override {
        SetLoaded();
        SetLocalPlayerReady();
        SetStarted();
    }
};

// What the demo hears from the client, written down as it comes.
struct DemoCallbacks : Net::MatchmakingCallbacks, Net::InRoomCallbacks {
    // Must be set before the object is registered with the client, as calling an empty
    // std::function throws.
    std::function<void(const std::string&)> line;
    // The failure flags are polled by the main loop and cleared before each new attempt, so an old
    // refusal is not taken for an answer to the current request.
    bool joinFailed = false;
    bool createFailed = false;

    void OnCreatedRoom() override { line("created the room"); }
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override {
        createFailed = true;
        line(fmt::format("creating the room failed: {} {}", code, message));
    }
    void OnJoinedRoom() override { line("joined the room"); }
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override {
        joinFailed = true;
        line(fmt::format("joining the room failed: {} {}", code, message));
    }
    void OnLeftRoom() override { line("left the room"); }
    void OnPlayerEntered(Net::RoomPlayer& player) override {
        line("player entered: " + player.ToString());
    }
    void OnPlayerLeft(Net::RoomPlayer& player) override {
        line("player left: " + player.ToString());
    }
    void OnMasterClientSwitched(Net::RoomPlayer& newMaster) override {
        line("master client is now " + newMaster.ToString());
    }
};

struct Scene {
    Engine::Ref<GameKit::NetworkPlayerManager> players;
    Engine::Ref<PlayerSpawnerManager> spawner;
};

// Registers the tile and car templates before creating the objects that refer to them by name, and
// returns references to the two spawning components. The client is installed in the world before
// this is called.
Scene BuildScene(Engine::World& world) {
    RegisterTileTemplate(world);
    RegisterCarTemplates(world, LoadCarTuning(world));
    world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
    world.CreateObject("PlayerNumbering").AddComponent<GameKit::NetworkPlayerNumbering>();
    world.CreateObject("TemplatePool").AddComponent<GameKit::NetworkTemplatePool>();
    world.CreateObject("GameplayManager").AddComponent<RoomDemoGameplayManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    // The template and batching choice are set before GenerateMap, which builds the map from the
    // grid's settings.
    grid.SetTileTemplate(kTileTemplate);
    grid.SetStaticBatch(false);
    grid.GenerateMap(kMapSize);
    CreateArenaKillFloor(world, &arena.transform());
    Engine::SceneObject& spawning = world.CreateObject("Spawning");
    auto& players = spawning.AddComponent<GameKit::NetworkPlayerManager>();
    players.SetPlayerTemplate(kPlayerCarTemplate);
    players.SetAiTemplate(kAiCarTemplate);
    auto& spawner = spawning.AddComponent<PlayerSpawnerManager>();
    // Given the grid after its map was generated, so the spawner does not start out with an empty
    // arena.
    spawner.SetHexGrid(&grid);
    return {&players, &spawner};
}

// Takes a snapshot of the networked cars in this client's world, its own and the remote ones.
// Sorting by view id gives a stable order, so the lists of two clients can be compared line by
// line.
std::vector<RoomDemoCar> SeenCars(const Engine::World& world) {
    std::vector<RoomDemoCar> cars;
    for (const GameKit::NetworkPlayerController* controller :
         world.FindObjectsOfType<GameKit::NetworkPlayerController>()) {
        const Net::NetworkObject* view = controller->networkObjectView();
        // A controller without a network view, or with view id 0, is left out, so it does not
        // count toward the expected number of cars.
        if (view == nullptr || view->viewId() == 0) {
            continue;
        }
        cars.push_back({view->viewId(), view->ownerActorNumber(), view->templateName(),
                        controller->IsLocalPlayer(), controller->hasAuthority()});
    }
    std::sort(cars.begin(), cars.end(),
              [](const RoomDemoCar& a, const RoomDemoCar& b) { return a.viewId < b.viewId; });
    return cars;
}

// A missing property counts the same as false, so a player who has just joined holds the others
// back until its own list is done. A null entry also gives false; a room with no players gives
// true.
bool EveryPlayerListed(const Net::Room& room) {
    for (const Net::RoomPlayerPtr& player : room.players()) {
        bool listed = false;
        if (player == nullptr || !player->customProperties().TryGet(kListedKey, listed) ||
            !listed) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Formats one line for each car in the report's order. Owner 0 is printed as room, another owner
// as its actor number, so actor 2 becomes #2; the padding keeps the columns aligned.
std::vector<std::string> RoomDemoReport::CarLines() const {
    std::vector<std::string> out;
    for (const RoomDemoCar& car : cars) {
        out.push_back(fmt::format(
            "view {:>5}  owner {:<5}  {:<9}  {:<6}  {}", car.viewId,
            car.ownerActor == 0 ? std::string("room") : fmt::format("#{}", car.ownerActor),
            car.templateName, car.local ? "local" : "remote",
            car.authority ? "authority" : "no authority"));
    }
    return out;
}

// Blocks until the session ends or its time runs out. Bad options return early with the error text
// set and no world created; later trouble shows in the log lines and in ok.
RoomDemoReport RunRoomDemo(const RoomDemoOptions& options) {
    RoomDemoReport report;
    std::string error;
    const std::optional<Services::HostPort> parsed = ParseServer(options.server, error);
    if (!parsed) {
        report.error = error;
        return report;
    }
    const Services::HostPort server = *parsed;
    const bool host = options.role == "host";
    if (!host && options.role != "guest") {
        report.error = "--role " + options.role + ": expected host or guest";
        return report;
    }
    // At least one player is required, so the expected count below is at least 1 and an empty car
    // list cannot pass the final check. For example, 4 players with 1 AI car make 5 and are
    // refused.
    if (options.room.empty() || options.players < 1 || options.players > kMaxPlayers ||
        options.aiCars < 0 || options.players + options.aiCars > kMaxPlayers) {
        report.error =
            fmt::format("a room name and 1 to {} cars in all are needed (players {}, AI cars {})",
                        kMaxPlayers, options.players, options.aiCars);
        return report;
    }
    const std::size_t expectedCars = static_cast<std::size_t>(options.players + options.aiCars);

    const Clock::time_point start = Clock::now();
    // Measures real time from the start of the run; the log stamps, the retry delay and the time
    // limit share it.
    auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Captures the report and the clock by reference, and the callbacks get a copy of this lambda,
    // so they must not be called after this function returns.
    auto line = [&](const std::string& text) {
        report.lines.push_back(fmt::format("[{:6.2f} s] {}", seconds(), text));
    };

    {
        // Lives in its own block so that the world is gone before the report is returned.
        Engine::World world;
        Net::Client& client = GameKit::NetworkClient::Install(world);
        // Starts from the client's present settings and replaces just the address, port and
        // timeout, leaving the rest as they were.
        Net::ConnectionSettings connection = client.settings();
        connection.serverAddress = server.host;
        connection.port = server.port;
        connection.connectTimeoutMs = options.connectTimeoutMs;
        client.SetSettings(connection);
        client.SetNickname(options.role);
        DemoCallbacks callbacks;
        callbacks.line = line;
        // Registered before Connect so that events from the first moment on reach the log.
        client.AddCallbackTarget(&callbacks);

        const Scene scene = BuildScene(world);
        line(fmt::format("connecting to {}:{} as {}", server.host, server.port, options.role));
        // A failure here does not return: the first pass of the loop finds the client unconnected,
        // logs the cause and goes through the common shutdown.
        if (!client.Connect(connection)) {
            line("the connection could not be opened");
        }

        // Phases advance in this order, and just the last counts as a full run. A break or the
        // time limit leaves an earlier phase, which is logged after the loop.
        enum class Phase { Connecting, Entering, InRoom, Listed, Done };
        Phase phase = Phase::Connecting;
        double nextAttempt = 0;
        bool ownSpawned = false;
        bool aisSpawned = false;
        // Sends one create or join request and sets the earliest time for the next. A join sent at
        // 2.0 s and refused at 2.1 s is therefore repeated from 2.5 s on.
        const auto enter = [&] {
            Net::RoomCreationOptions room;
            room.maxPlayers = kMaxPlayers;
            callbacks.joinFailed = callbacks.createFailed = false;
            const bool sent = host ? client.CreateRoom(options.room, room, std::nullopt)
                                   : client.JoinRoom(options.room);
            nextAttempt = seconds() + kJoinRetrySeconds;
            return sent;
        };
        while (seconds() < options.maxSeconds && phase != Phase::Done) {
            if (options.betweenFrames) {
                options.betweenFrames();
            }
            world.Step(kFrameSeconds);
            ++report.frames;

            if (phase == Phase::Connecting) {
                if (client.isConnectedAndReady()) {
                    line("connected");
                    enter();
                    phase = Phase::Entering;
                } else if (!client.isConnected()) {
                    line("not connected: " +
                         std::string(Net::ToString(client.lastDisconnectCause())));
                    break;
                }
            } else if (phase == Phase::Entering) {
                // Having a current room is what ends this phase, not the joined callback, which
                // just writes a log line.
                if (const Net::Room* room = client.currentRoom()) {
                    report.roomName = room->name();
                    report.localActor = client.localPlayer()->actorNumber();
                    line(fmt::format("in room {} as #{} with {} player(s)", room->name(),
                                     report.localActor, room->playerCount()));
                    phase = Phase::InRoom;
                } else if (host && callbacks.createFailed) {
                    // Left over from an earlier run, or taken: nothing to wait for.
                    break;
                } else if (!host && callbacks.joinFailed && seconds() >= nextAttempt) {
                    enter();
                }
            } else if (phase == Phase::InRoom) {
                const Net::Room* room = client.currentRoom();
                if (room == nullptr) {
                    line("lost the room");
                    break;
                }
                // The number can be missing for some frames after entering, so the own car waits
                // for it.
                const std::optional<int> number =
                    GameKit::NetworkPlayerNumbering::GetPlayerNumber(client.localPlayer());
                if (!ownSpawned && number) {
                    report.playerNumber = *number;
                    // Set before the spawn, so there is one attempt: a failure is logged and not
                    // repeated in each frame.
                    ownSpawned = true;
                    const bool spawned = scene.spawner->SpawnPlayer(SpawnType::LocalPlayer);
                    line(fmt::format("player number {}: own car {}", *number,
                                     spawned ? "spawned" : "NOT spawned"));
                }
                // The master waits for its own car and for the expected players before adding AI
                // cars. With 2 players and 2 AI cars, it acts when 2 are in the room, and 4 cars
                // are expected in total.
                if (!aisSpawned && ownSpawned && client.isMasterClient() &&
                    room->playerCount() >= options.players) {
                    aisSpawned = true;
                    for (int i = 0; i < options.aiCars; ++i) {
                        const bool spawned = scene.spawner->SpawnPlayer(SpawnType::AI);
                        line(fmt::format("AI car {}", spawned ? "spawned" : "NOT spawned"));
                    }
                }
                std::vector<RoomDemoCar> cars = SeenCars(world);
                // A surplus also ends the wait, but the exact comparison after the loop then makes
                // the run fail.
                if (cars.size() >= expectedCars) {
                    report.cars = std::move(cars);
                    report.master = client.isMasterClient();
                    line(fmt::format("all {} cars seen", report.cars.size()));
                    // Announced after the list is stored, so this client's mark means its report
                    // no longer depends on the others staying.
                    client.SetLocalPlayerProperties(
                        Net::PropertyTable{{kListedKey, Net::PropertyValue(true)}});
                    phase = Phase::Listed;
                }
            } else if (phase == Phase::Listed) {
                // Staying until everyone has listed keeps our car in their lists.
                const Net::Room* room = client.currentRoom();
                // A lost room ends the wait too, since the car list is already in the report.
                if (room == nullptr || EveryPlayerListed(*room)) {
                    line("every player has listed the cars");
                    phase = Phase::Done;
                }
            }
            std::this_thread::sleep_for(kFramePause);
        }
        if (phase != Phase::Done) {
            line(fmt::format("stopped after {:.1f} s", seconds()));
        }

        const auto localCars = std::count_if(report.cars.begin(), report.cars.end(),
                                             [](const RoomDemoCar& car) { return car.local; });
        // Owner 0 marks a car that belongs to the room and not to a player, which is how AI cars
        // are counted.
        const auto aiCars =
            std::count_if(report.cars.begin(), report.cars.end(),
                          [](const RoomDemoCar& car) { return car.ownerActor == 0; });
        // For 2 players and 1 AI car this asks for 3 cars, 1 of them local and 1 owned by the
        // room. If the list was never taken it is empty, and the size check fails.
        report.ok =
            report.cars.size() == expectedCars && localCars == 1 && aiCars == options.aiCars;

        client.LeaveRoom();
        client.Disconnect();
        // Gives the leave and disconnect up to 10 more frames to go through, then carries on even
        // if the client still reports a connection.
        for (int i = 0; i < 10 && client.isConnected(); ++i) {
            if (options.betweenFrames) {
                options.betweenFrames();
            }
            world.Step(kFrameSeconds);
            std::this_thread::sleep_for(kFramePause);
        }
        // The client holds a pointer to a local object, so it is removed before that object goes
        // out of scope, which happens ahead of the world's destruction.
        client.RemoveCallbackTarget(&callbacks);
        report.seconds = seconds();
        world.Quit();
    }
    return report;
}

}  // namespace Content
