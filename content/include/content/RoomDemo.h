#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Content {

// How a room demo client takes part. Empty fields take the defaults of volteka-server.
struct RoomDemoOptions {
    // "HOST:PORT" of the game server (UDP); default 127.0.0.1:5055.
    std::string server;
    // "host" creates the room and, as its master client, adds the AI cars; "guest" joins it,
    // retrying until the host has made it.
    std::string role = "host";
    std::string room = "VoltekaRoomDemo";
    // Players the host waits for before it adds the AI cars, so every car gets its own place.
    int players = 2;
    int aiCars = 2;
    // Bounds on the whole run and on the connect, in real time.
    double maxSeconds = 30.0;
    int connectTimeoutMs = 3000;
    // Called once per frame, outside the world's step (tests serve an in-process server here).
    std::function<void()> betweenFrames;
};

// One car as this client sees it.
struct RoomDemoCar {
    std::int32_t viewId = 0;
    // 0 for a car of the room (an AI car).
    std::int32_t ownerActor = 0;
    std::string templateName;
    // This client's own player's car.
    bool local = false;
    // This client simulates it.
    bool authority = false;
};

struct RoomDemoReport {
    // Empty when the options were usable.
    std::string error;
    // What happened, in order; each line starts with the real time of the run.
    std::vector<std::string> lines;
    std::string roomName;
    std::int32_t localActor = 0;
    bool master = false;
    std::int32_t playerNumber = -1;
    // Every car once all were there, by view id.
    std::vector<RoomDemoCar> cars;
    double seconds = 0;
    long frames = 0;
    // All the cars were seen (players' and AIs'), with the local car among them.
    bool ok = false;

    // "view 1001  owner #1  PlayerCar  local   authority", one per car.
    std::vector<std::string> CarLines() const;
};

// A headless client of a room on a game server: joins the room (as host or guest), spawns its
// own car on the spawn circle once its player has a number, and, as the master client, spawns
// the AI cars once the players are in. When it sees every car (players + AI cars) it lists
// them, tells the room it is done and stays until every player in the room is done too, so each
// client's list holds all cars. Real time passes; the run ends after maxSeconds at the latest.
RoomDemoReport RunRoomDemo(const RoomDemoOptions& options);

}  // namespace Content
