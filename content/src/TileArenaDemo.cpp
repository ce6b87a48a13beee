/*
 * Runs a scripted ball over a generated hex map and gathers what happens into one shared report.
 * The scene builder sets up the grid and a director; on its first frame the director generates the
 * map and spawns the ball with its roller. The roller steers in the physics step, while the
 * director compares tile states once a frame and asks the world to quit shortly after the ball
 * dies. Registering the demo resets the report, so it has to come before the scene is loaded.
 */
#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileController.h"
#include "arena/TileManager.h"
#include "content/ArenaContent.h"
#include "content/ArenaDemo.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"
#include "render/RenderSystem.h"

namespace Content {

namespace {

using Engine::Ref;
using Engine::Vector3;
using State = TileController::State;

// Written by the roller, the director and the death handler alike, so it describes one demo at a
// time.
ArenaDemoReport report;

constexpr int kMapSize = 20;
constexpr float kBallRadius = 0.5f;
// Wider than the ball so that the marker reaches into the ground: with the centre at 0.51 it
// extends down to -0.09, while the ball's underside stays at 0.01.
constexpr float kMarkerRadius = 0.6f;
constexpr float kSpeed = 4.f;
// At kSpeed this takes about five seconds, 20 / 4, if nothing slows the ball.
constexpr float kRollDistance = 20.f;
// Close enough to the open tile's centre that the ball drops clear of the rim.
constexpr float kStopRadius = 0.6f;
constexpr float kQuitDelay = 0.5f;

// Ignores height, so a ball that is already sinking is still measured against the tile's centre.
float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Tests the highest phase first; the 0.01 margin absorbs float error in the stored code, and
// whatever lies below the waiting phase counts as dropping.
const char* PhaseName(float phaseCode) {
    if (phaseCode >= TileController::kPhaseRise - 0.01f) {
        return "rising";
    }
    if (phaseCode >= TileController::kPhaseWait - 0.01f) {
        return "waiting";
    }
    return "dropping";
}

// Null both for a tile that is gone and for one without a controller; callers skip either.
TileController* ControllerOf(const Ref<GameKit::HexTile>& tile) {
    GameKit::HexTile* t = tile.get();
    return t != nullptr ? t->sceneObject().GetComponent<TileController>() : nullptr;
}

// Drives the ball: east along the middle row, then back to the nearest open tile, then still.
class ScriptedRoller : public Engine::Component {
public:
    // The start is read here, not on the first frame, so the ball must be in place before this
    // component is added.
    ScriptedRoller(GameKit::HexGrid& grid, Engine::Rigidbody& body)
        : grid_(&grid), body_(&body), startX_(body.transform().position().x) {}

    // One phase per step. Each phase passes the body's own vertical speed back in, so that
    // steering sideways doesn't cancel a fall. The step that ends the roll sets no velocity; the
    // return takes over on the next one.
    void OnPhysicsStep() override {
        Engine::Rigidbody* body = body_.get();
        if (body == nullptr) {
            return;
        }
        const Vector3 position = body->position();
        const Vector3 velocity = body->velocity();
        switch (phase_) {
            case Phase::Roll:
                // Checked once per step, so the recorded distance is the first one at or past the
                // limit, not exactly 20.
                if (position.x - startX_ >= kRollDistance) {
                    report.rolledDistance = position.x - startX_;
                    report.rollSeconds = Engine::Time::time() - startTime_;
                    phase_ = Phase::Return;
                } else {
                    Drive(*body, {kSpeed, velocity.y, 0.f});
                }
                break;
            case Phase::Return:
                Return(*body, position, velocity);
                break;
            case Phase::Stopped:
                Drive(*body, {0.f, velocity.y, 0.f});
                break;
        }
    }

    void OnFirstFrame() override { startTime_ = Engine::Time::time(); }

private:
    enum class Phase { Roll, Return, Stopped };

    // Sets both velocities outright instead of applying forces. Rolling east at 4 with radius 0.5
    // gives a spin of -8 about z.
    static void Drive(Engine::Rigidbody& body, const Vector3& velocity) {
        body.SetVelocity(velocity);
        // Spin to match, as a ball rolling on the floor would.
        body.SetAngularVelocity({velocity.z / kBallRadius, 0.f, -velocity.x / kBallRadius});
    }

    // Heads for one open tile and keeps to it while it is animating. Once it closes or vanishes,
    // the nearest open one is chosen afresh; with none open the ball waits in place and looks
    // again on the next step.
    void Return(Engine::Rigidbody& body, const Vector3& position, const Vector3& velocity) {
        TileController* target = target_.get();
        if (target == nullptr || target->state() != State::Animating) {
            target = NearestOpenTile(position);
            target_ = target;
        }
        if (target == nullptr) {
            Drive(body, {0.f, velocity.y, 0.f});
            return;
        }
        const Vector3 centre = target->initialPosition();
        const float distance = HorizontalDistance(position, centre);
        // Returning here also keeps the division below sound: past this point the distance is at
        // least kStopRadius, never zero.
        if (distance < kStopRadius) {
            phase_ = Phase::Stopped;
            Drive(body, {0.f, velocity.y, 0.f});
            report.stoppedOverOpenTile = true;
            report.stopTime = Engine::Time::time();
            // The phase is taken at the moment of stopping, since the tile goes on animating
            // afterwards.
            report.stopPhase = PhaseName(target->values().x);
            RecordHex(*target);
            return;
        }
        const float dx = (centre.x - position.x) / distance;
        const float dz = (centre.z - position.z) / distance;
        Drive(body, {dx * kSpeed, velocity.y, dz * kSpeed});
    }

    // Finds the tile's place in the grid by comparing scene objects, because the grid lists hex
    // tiles and the roller holds a controller.
    void RecordHex(const TileController& tile) {
        const GameKit::HexGrid* grid = grid_.get();
        if (grid == nullptr) {
            return;
        }
        const auto& tiles = grid->tiles();
        // The map has a border tile at either end of a row, so 20 becomes 22. Index 244 is then
        // row 11, column 2, which gives r = 11 and q = 2 - 5 = -3.
        const int width = kMapSize + 2;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].get() != nullptr && &tiles[i]->sceneObject() == &tile.sceneObject()) {
                // Rows of the rectangle map: r = row, q = column - r / 2.
                const int row = static_cast<int>(i) / width;
                report.stopR = row;
                report.stopQ = static_cast<int>(i) % width - row / 2;
            }
        }
    }

    // Scans the whole grid. Animating covers a tile from dropping to rising, so one on its way up
    // qualifies too. On a tie the earlier tile wins.
    TileController* NearestOpenTile(const Vector3& position) const {
        const GameKit::HexGrid* grid = grid_.get();
        if (grid == nullptr) {
            return nullptr;
        }
        TileController* best = nullptr;
        float bestDistance = 0.f;
        for (const auto& tile : grid->tiles()) {
            TileController* controller = ControllerOf(tile);
            if (controller == nullptr || controller->state() != State::Animating) {
                continue;
            }
            const float d = HorizontalDistance(position, controller->initialPosition());
            if (best == nullptr || d < bestDistance) {
                best = controller;
                bestDistance = d;
            }
        }
        return best;
    }

    Ref<GameKit::HexGrid> grid_;
    Ref<Engine::Rigidbody> body_;
    // Kept between steps so that the ball doesn't waver between two holes at similar distances.
    Ref<TileController> target_;
    float startX_;
    float startTime_ = 0.f;
    Phase phase_ = Phase::Roll;
};

// Generates the map, puts the ball on it, watches the tiles and ends the demo.
class ArenaDemoDirector : public Engine::Component {
public:
    ArenaDemoDirector(GameKit::HexGrid& grid, GameKit::HexGridInstancing& instancing)
        : grid_(&grid), instancing_(&instancing) {}

    // The order matters: the counts, the state list and the ball's starting tile all need the
    // generated map.
    void OnFirstFrame() override {
        GameKit::HexGrid& grid = *grid_;
        grid.GenerateMap(kMapSize);
        report.mapSize = grid.mapSize().value_or(0);
        report.tiles = static_cast<int>(grid.tiles().size());
        for (const auto& tile : grid.tiles()) {
            report.borderTiles += tile && tile->isBorder ? 1 : 0;
        }
        if (const Engine::Texture2D* texture = instancing_->texture()) {
            report.textureSize = texture->width();
        }
        if (const auto* render = Engine::RenderSystem::Find(world())) {
            report.staticBatches = static_cast<int>(render->staticBatches().size());
        }
        // One entry per tile, in grid order. Starting from Off means that a tile's switch to Idle
        // isn't counted as a tile risen again.
        states_.assign(grid.tiles().size(), State::Off);
        SpawnBall(grid);
    }

    // Refreshes the running totals every frame, so the report is complete even if the run is cut
    // off by its time limit.
    void OnLateFrame() override {
        Observe();
        if (const Engine::Texture2D* texture = instancing_->texture()) {
            report.textureUploads = texture->uploadCount();
        }
        report.frames = Engine::Time::frameCount();
        report.gameSeconds = Engine::Time::time();
        // The delay is game time, which lets the tiles be watched a little longer after the death.
        if (report.dead && Engine::Time::time() - report.deathTime >= kQuitDelay) {
            world().RequestQuit();
        }
    }

private:
    void SpawnBall(GameKit::HexGrid& grid) {
        // The middle row, two tiles in from the west border.
        const int width = kMapSize + 2;
        // With a width of 22 this is 11 * 22 + 2 = 244: row 11, third tile from the west, counting
        // the border.
        const auto index = static_cast<std::size_t>((width / 2) * width + 2);
        const GameKit::HexTile* start = grid.tiles()[index].get();
        if (start == nullptr) {
            return;
        }
        const Vector3 at = start->transform().position();
        Engine::SceneObject& ball = world().CreateObject("Ball");
        // The centre sits a hair more than one radius above the ground's top at height 0, so the
        // ball doesn't start inside the collider. This must precede the roller, which reads its
        // start from here.
        ball.transform().SetPosition({at.x, kBallRadius + 0.01f, at.z});
        auto& body = ball.AddComponent<Engine::Rigidbody>();
        ball.AddComponent<Engine::SphereCollider>().SetRadius(kBallRadius);
        auto& health = ball.AddComponent<GameKit::Health>();
        AddTileMarker(ball, kMarkerRadius);
        ball.AddComponent<ScriptedRoller>(grid, body);
        // Set before subscribing, since the death handler gives up without it.
        ball_ = &ball;
        health.onDead.Add([this] { OnBallDead(); });
    }

    // Works out the cause from positions: a hole counts if an open tile's centre is within the
    // trigger's horizontal reach and the ball's underside is below the trigger's top. Otherwise
    // the report names a kill volume.
    void OnBallDead() {
        Engine::SceneObject* ball = ball_.get();
        if (ball == nullptr) {
            return;
        }
        const Vector3 position = ball->transform().position();
        report.dead = true;
        report.deathTime = Engine::Time::time();
        report.deathHeight = position.y;
        for (const auto& tile : grid_->tiles()) {
            const TileController* controller = ControllerOf(tile);
            if (controller != nullptr && controller->state() == State::Animating &&
                HorizontalDistance(position, controller->initialPosition()) <
                    kTileRadius * kHoleTriggerScale &&
                position.y - kBallRadius < kHoleTriggerTop) {
                report.killedInHole = true;
            }
        }
        // The car is out.
        ball->SetActive(false);
    }

    // Counts changes by comparing each tile with its state a frame ago. Only these exact pairs
    // count, so a tile that went from Idle to Animating between two frames would be neither marked
    // nor opened.
    void Observe() {
        const auto& tiles = grid_->tiles();
        const Engine::SceneObject* ball = ball_.get();
        for (std::size_t i = 0; i < tiles.size() && i < states_.size(); ++i) {
            const TileController* tile = ControllerOf(tiles[i]);
            if (tile == nullptr) {
                continue;
            }
            const State now = tile->state();
            const State before = states_[i];
            states_[i] = now;
            if (before == State::Idle && now == State::Pending) {
                ++report.tilesMarked;
            } else if (before == State::Pending && now == State::Animating) {
                ++report.tilesOpened;
                // The reason is inferred from where the ball is at the end of the frame: at or
                // beyond the tile's distance() counts as distance, while a nearer or missing ball
                // counts as timeout.
                const bool far = ball != nullptr &&
                                 HorizontalDistance(ball->transform().position(),
                                                    tile->initialPosition()) >= tile->distance();
                ++(far ? report.openedByDistance : report.openedByTimeout);
            } else if (before == State::Animating && now == State::Idle) {
                ++report.tilesRisen;
            }
        }
    }

    Ref<GameKit::HexGrid> grid_;
    Ref<GameKit::HexGridInstancing> instancing_;
    Ref<Engine::SceneObject> ball_;
    // Last frame's state of each tile, under the same index as in the grid.
    std::vector<State> states_;
};

// Only wires the components together; the tiles appear when the director's first frame generates
// the map from the template, which must be registered by then.
void BuildScene(Engine::World& world) {
    world.CreateObject("TileManager").AddComponent<TileManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    grid.SetTileTemplate(kTileTemplate);
    auto& instancing = arena.AddComponent<GameKit::HexGridInstancing>();
    instancing.SetHexGrid(&grid);
    CreateArenaKillFloor(world, &arena.transform());
    world.CreateObject("ArenaDemo").AddComponent<ArenaDemoDirector>(grid, instancing);
}

}  // namespace

// Gives six lines whatever happened: stopping and dying each have an alternative wording for when
// they did not occur.
std::vector<std::string> ArenaDemoReport::Lines() const {
    std::vector<std::string> lines;
    lines.push_back(
        fmt::format("arena: {}-map, {} tiles ({} border), data texture {}x{}, static batches: {}",
                    mapSize, tiles, borderTiles, textureSize, textureSize, staticBatches));
    lines.push_back(
        fmt::format("the ball rolled {:.1f} m east in {:.2f} s", rolledDistance, rollSeconds));
    lines.push_back(fmt::format(
        "{} tiles marked, {} opened behind it ({} once it was far enough, {} at the timeout), {} "
        "risen again",
        tilesMarked, tilesOpened, openedByDistance, openedByTimeout, tilesRisen));
    if (stoppedOverOpenTile) {
        lines.push_back(
            fmt::format("it turned back and stopped over the open tile ({}, {}) at "
                        "{:.2f} s, the tile {}",
                        stopQ, stopR, stopTime, stopPhase));
    } else {
        lines.push_back("it never stopped over an open tile");
    }
    if (dead) {
        lines.push_back(
            fmt::format("it fell {} at {:.2f} s (height {:.2f} m) and its Health died",
                        killedInHole ? "into the tile's hole trigger" : "into a kill volume",
                        deathTime, deathHeight));
    } else {
        lines.push_back("its Health is still alive");
    }
    lines.push_back(fmt::format("{} frames, {:.2f} s of game time, {} texture uploads", frames,
                                gameSeconds, textureUploads));
    return lines;
}

// Prepares the world without loading the scene, so a caller can load it and step the world itself.
void RegisterArenaDemo(Engine::World& world) {
    report = ArenaDemoReport{};
    // Static batching needs the renderer in place before the map is generated.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    world.scenes().Register("ArenaDemo", BuildScene);
}

// A view of the live report: it changes as the world steps and is cleared by the next
// registration.
const ArenaDemoReport& ArenaDemoAccount() {
    return report;
}

// Steps until the director asks to quit or the world's clock reaches maxSeconds. That clock is the
// world's own, so time it ran before this call counts too. The result is a copy, unaffected by
// later runs.
ArenaDemoReport RunArenaDemo(Engine::World& world, double maxSeconds, float dt) {
    RegisterArenaDemo(world);
    world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("ArenaDemo"));
    while (!world.quitRequested() && world.clock().time < maxSeconds) {
        world.Step(dt);
    }
    return report;
}

}  // namespace Content
