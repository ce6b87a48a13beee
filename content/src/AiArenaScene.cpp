/*
 * Plays an unattended match between AI cars and writes down how it went. RegisterAiArena clears
 * the account and registers templates and scene; loading the scene builds the managers, the grid
 * and a director, which generates the map and spawns the cars on its first frame. From then on the
 * director checks every late frame for the end of the match, while callbacks on the cars report
 * deaths and jumps. Everything is gathered in one file-wide report, so only one arena can be
 * accounted for at a time, and registering has to come before loading.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "arena/HexGrid.h"
#include "arena/HexGridInstancing.h"
#include "arena/TileManager.h"
#include "content/AiArena.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/Mathf.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "network/NetworkGameplayManager.h"
#include "players/Health.h"
#include "players/PlayerController.h"
#include "players/PlayerManager.h"
#include "players/PlayerMotor.h"
#include "render/RenderSystem.h"

namespace Content {

namespace {

using Engine::Ref;
using Engine::Vector3;

// Written by the director and the car callbacks, and cleared only by RegisterAiArena, so it stays
// readable after the scene is gone.
AiArenaReport report;

// Flat to flat of a pointy tile, the spacing of tiles along a row.
constexpr float kTileWidth = 2.f * kTileRadius * 0.8660254f;
// The start circle's radius as a share of the map's half width: room ahead of every car, and
// far from the border ring.
constexpr float kCircleShare = 0.6f;
// Cars start along the circle, all the same way round, each turned at random by up to a right
// angle: facing the centre, all sixteen would meet in the middle within three seconds and cut
// each other's fresh trails.
constexpr float kHeadingBase = 90.f;
constexpr float kHeadingSpread = 90.f;
// Added to the body's radius for the start height, so a car begins just clear of height zero
// instead of touching it.
constexpr float kStartLift = 0.02f;

// Loaded and started at once: there is no lobby or countdown here. Of the network kind because
// the cars wait for one; without a room it hears nothing.
class AiArenaGameplayManager : public GameKit::NetworkGameplayManager {
public:
    // Passes through the states in their usual order within one frame, so the cars waiting on this
    // manager are released at once.
    void OnFirstFrame() override {
        SetLoaded();
        SetLocalPlayerReady();
        SetStarted();
    }
};

// Generates the map, puts the cars on the start circle, writes down deaths and ends the match.
class AiArenaDirector : public Engine::Component {
public:
    AiArenaDirector(GameKit::HexGrid& grid, AiArenaGameplayManager& manager,
                    const AiArenaOptions& options, float bodyRadius)
        : grid_(&grid),
          manager_(&manager),
          options_(options),
          bodyRadius_(bodyRadius),
          random_(options.seed) {}

    // The map comes first, so there is ground under the cars when they appear. With a map size of
    // 50 the circle's radius is 0.6 * 50 / 2 = 15 tile widths.
    void OnFirstFrame() override {
        grid_->GenerateMap(options_.mapSize);
        report.tiles = static_cast<int>(grid_->tiles().size());
        radius_ = kCircleShare * static_cast<float>(options_.mapSize) * kTileWidth * 0.5f;
        // One random turn for the whole circle, then even spacing: with a base of 10 degrees, four
        // cars stand at 10, 100, 190 and 280.
        const float base = random_.Range(0.f, 360.f);
        for (int i = 0; i < options_.cars; ++i) {
            const float angle =
                base + 360.f * static_cast<float>(i) / static_cast<float>(options_.cars);
            Spawn(i, angle);
        }
    }

    // The match ends here and not in the death callback, so cars that die in the same frame are
    // all counted before a winner is named.
    void OnLateFrame() override {
        report.frames = Engine::Time::frameCount();
        if (ended_) {
            return;
        }
        Respawn();
        int alive = 0;
        for (const auto& car : cars_) {
            alive += car && !car->isDead() ? 1 : 0;
        }
        // With respawning on, only the clock ends the match. Otherwise the count is tested first,
        // so a last car standing on the very frame the time runs out still wins.
        if (!options_.respawn && alive <= 1) {
            End(false);
        } else if (Engine::Time::time() >= options_.maxSeconds) {
            End(true);
        }
    }

private:
    Vector3 CirclePoint(float angle) const {
        const float rad = angle * Engine::Mathf::Deg2Rad;
        return {radius_ * std::sin(rad), bodyRadius_ + kStartLift, radius_ * std::cos(rad)};
    }
    // Draws from the generator on every call. For a car at 30 degrees the yaw falls between 30,
    // straight outward, and 210, straight at the centre, with 120 along the circle.
    float StartYaw(float angle) {
        return angle + kHeadingBase + random_.Range(-kHeadingSpread, kHeadingSpread);
    }

    // A car that cannot be made, or has no controller, is left out of cars_ and so never counts as
    // alive. The rest keep the names of their own index, "AI 01" for index 0.
    void Spawn(int index, float angle) {
        Engine::SceneObject* car =
            world().templates().Instantiate(kAiCarTemplate, CirclePoint(angle),
                                            Engine::Quaternion::Euler(0.f, StartYaw(angle), 0.f));
        if (car == nullptr) {
            return;
        }
        car->SetName(fmt::format("AI {:02}", index + 1));
        auto* controller = car->GetComponent<GameKit::PlayerController>();
        if (controller == nullptr) {
            return;
        }
        cars_.emplace_back(controller);
        // The callbacks live on the car and may fire after the director or the controller is gone,
        // so they capture Refs and check them instead of raw pointers.
        const Ref<GameKit::PlayerController> ref(controller);
        const Ref<AiArenaDirector> self(this);
        controller->onDead.Add([self, ref] {
            if (AiArenaDirector* director = self.get()) {
                director->OnCarDead(ref);
            }
        });
        if (auto* motor = car->GetComponentInChildren<GameKit::PlayerMotor>(true)) {
            motor->onJump.Add([] { ++report.jumps; });
        }
        if (options_.respawn) {
            if (GameKit::Health* health = controller->health()) {
                // Answering false refuses the kill: the car stays among the living and is queued
                // to be moved.
                health->onKillShouldProceed = [self, ref] {
                    // Moved in the frame step, outside the physics callbacks.
                    if (AiArenaDirector* director = self.get()) {
                        auto& pending = director->pending_;
                        // A car may be hit several times before the next late frame; queueing it
                        // once gives one teleport and one counted respawn.
                        if (std::find(pending.begin(), pending.end(), ref) == pending.end()) {
                            pending.push_back(ref);
                        }
                    }
                    return false;
                };
            }
        }
    }

    // Sends each queued car to a random point of the start circle with a fresh heading. A car
    // whose motor is gone is skipped, and the queue is emptied either way, so nothing is retried.
    void Respawn() {
        for (const auto& ref : pending_) {
            GameKit::PlayerController* controller = ref.get();
            GameKit::PlayerMotor* motor = controller != nullptr ? controller->motor() : nullptr;
            if (motor == nullptr) {
                continue;
            }
            const float angle = random_.Range(0.f, 360.f);
            motor->Teleport(CirclePoint(angle), StartYaw(angle));
            ++report.respawns;
        }
        pending_.clear();
    }

    // Deaths after the end are ignored, which keeps the account in step with the survivors listed
    // by End.
    void OnCarDead(const Ref<GameKit::PlayerController>& ref) {
        GameKit::PlayerController* controller = ref.get();
        if (controller == nullptr || ended_) {
            return;
        }
        int alive = 0;
        for (const auto& car : cars_) {
            alive += car && !car->isDead() ? 1 : 0;
        }
        report.deaths.push_back({controller->sceneObject().name(), Engine::Time::time(), alive});
    }

    // Sets ended_ before anything else, so a death raised by the calls below is not recorded. A
    // winner needs exactly one living car and time left: if the last two die in one frame there is
    // none, and a lone car in a respawning match simply survives.
    void End(bool timeUp) {
        ended_ = true;
        report.timeUp = timeUp;
        report.endTime = Engine::Time::time();
        std::vector<GameKit::PlayerController*> alive;
        for (const auto& car : cars_) {
            if (car && !car->isDead()) {
                alive.push_back(car.get());
                report.survivors.push_back(car->sceneObject().name());
            }
        }
        if (!timeUp && alive.size() == 1) {
            report.winner = alive.front()->sceneObject().name();
            alive.front()->InvokeOnWin();
        }
        if (AiArenaGameplayManager* manager = manager_.get()) {
            manager->SetLevelCompleted();
        }
        // This is what stops the loop in RunAiArena.
        world().RequestQuit();
    }

    Ref<GameKit::HexGrid> grid_;
    Ref<AiArenaGameplayManager> manager_;
    AiArenaOptions options_;
    float bodyRadius_;
    // A generator of its own, seeded from the options, so the same seed gives the same start
    // places and headings whatever else draws random numbers.
    Engine::RandomGenerator random_;
    float radius_ = 0.f;
    std::vector<Ref<GameKit::PlayerController>> cars_;
    std::vector<Ref<GameKit::PlayerController>> pending_;
    bool ended_ = false;
};

// The grid needs its tile template before the director's first frame generates the map, and the
// director is added last because it is handed the grid and the manager.
void BuildScene(Engine::World& world, const AiArenaOptions& options, float bodyRadius) {
    world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
    world.CreateObject("TileManager").AddComponent<TileManager>();
    auto& manager = world.CreateObject("GameplayManager").AddComponent<AiArenaGameplayManager>();
    Engine::SceneObject& arena = world.CreateObject("Arena");
    auto& grid = arena.AddComponent<GameKit::HexGrid>();
    grid.SetTileTemplate(kTileTemplate);
    arena.AddComponent<GameKit::HexGridInstancing>().SetHexGrid(&grid);
    CreateArenaKillFloor(world, &arena.transform());
    world.CreateObject("AiArena").AddComponent<AiArenaDirector>(grid, manager, options, bodyRadius);
}

}  // namespace

// Deaths appear in the order they happened, then one closing line that relies on End having run.
// Times are padded to seven characters, so 12.5 prints as two spaces and "12.50" and the columns
// line up.
std::vector<std::string> AiArenaReport::Lines() const {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("AI arena: seed {}, {} AI cars on a {}-map ({} tiles)", seed, cars,
                                mapSize, tiles));
    for (const AiArenaDeath& death : deaths) {
        lines.push_back(
            fmt::format("{:7.2f} s  {} is out, {} left", death.time, death.car, death.left));
    }
    if (winner) {
        lines.push_back(fmt::format("{:7.2f} s  {} wins, last car standing", endTime, *winner));
    } else if (timeUp) {
        std::string names;
        for (const std::string& name : survivors) {
            names += (names.empty() ? "" : ", ") + name;
        }
        lines.push_back(fmt::format("{:7.2f} s  time is up with {} cars left: {}", endTime,
                                    survivors.size(), names));
    } else {
        lines.push_back(fmt::format("{:7.2f} s  no car is left", endTime));
    }
    lines.push_back(fmt::format("{} jumps, {} frames{}", jumps, frames,
                                respawns > 0 ? fmt::format(", {} respawns", respawns) : ""));
    return lines;
}

void RegisterAiArena(Engine::World& world, const AiArenaOptions& options) {
    report = AiArenaReport{};
    report.seed = options.seed;
    report.cars = options.cars;
    report.mapSize = options.mapSize;
    // Static batching needs the renderer in place before the map and the cars are built.
    Engine::RenderSystem::Of(world);
    RegisterTileTemplate(world);
    const CarTuning tuning = LoadCarTuning(world);
    RegisterCarTemplates(
        world, tuning, {},
        CarTemplateOptions{.playerDrivesItself = false, .aiCarModel = options.carModel});
    const float bodyRadius = tuning.body.radius;
    // The scene is built later, at load, so the options and radius are captured by value. The
    // templates registered above must exist by then, since tiles and cars are made from them by
    // name.
    world.scenes().Register(
        "AiArena", [options, bodyRadius](Engine::World& w) { BuildScene(w, options, bodyRadius); });
}

// Refers to the live report, which the next registration overwrites; RunAiArena returns a copy
// instead.
const AiArenaReport& AiArenaAccount() {
    return report;
}

// Steps the world by a fixed frame time, not by real time, so the pace of the machine does not
// change the match.
AiArenaReport RunAiArena(Engine::World& world, const AiArenaOptions& options) {
    RegisterAiArena(world, options);
    world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("AiArena"));
    // A frame of slack past the limit so the director sees it.
    const double limit = options.maxSeconds + 1.0;
    // With a limit of 60 seconds the director ends the match on the first late frame at 60 or
    // later, and the loop gives up at 61 even if nobody asked to quit. Both compare with the
    // world's own clock without subtracting the time of loading, so use a fresh world for a
    // full-length match.
    while (!world.quitRequested() && world.clock().time < limit) {
        world.Step(options.frameTime);
    }
    return report;
}

}  // namespace Content
