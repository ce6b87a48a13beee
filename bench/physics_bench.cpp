/*
 * Times two physics costs on one kind of scene: a fixed step with sixteen driven spheres, and a
 * set of ray casts from those spheres. The scene's constructor builds the ground and the balls and
 * runs 150 steps, so both benchmarks start from balls already in motion. One benchmark then keeps
 * stepping the scene; the other leaves it still and repeats the same casts, so its hit count
 * should not vary between iterations.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"

namespace {

using namespace Engine;

constexpr int kArenaSide = 102;
constexpr int kSpheres = 16;
constexpr float kStep = 0.02f;
constexpr int kGroundLayer = 8;
constexpr int kSensorLayer = 9;

// Corner points of one tile, a top and a bottom point for each of six directions. The corners lie
// one unit from the centre, the top at y 0 and the bottom at y -1, so a tile placed at height 0
// has its surface there.
std::vector<Vector3> HexPrism() {
    std::vector<Vector3> points;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees turns flat sides towards x: the tile is 2 * cos(30 degrees) =
        // 1.732 wide, the same as the column spacing sqrt(3), so neighbours in a row meet without
        // a gap.
        const float a = (60.f * static_cast<float>(i) + 30.f) * Mathf::Deg2Rad;
        points.push_back({std::cos(a), 0.f, std::sin(a)});
        points.push_back({std::cos(a), -1.f, std::sin(a)});
    }
    return points;
}

// 16 spheres driving in circles over a hex arena or one flat box, each with a sensor trigger
// reaching a metre into the ground, or on a layer that ignores the ground.
struct DriveScene {
    // Owns the scene: physics and spheres are plain pointers into this world and are good only
    // while it lives.
    std::unique_ptr<World> world;
    PhysicsWorld* physics = nullptr;
    std::vector<Rigidbody*> spheres;
    int step = 0;

    DriveScene(bool arena, bool sensorsSeeGround) : world(std::make_unique<World>()) {
        physics = &PhysicsWorld::Of(*world);
        physics->IgnoreLayerCollision(kGroundLayer, kSensorLayer, !sensorsSeeGround);
        const float dx = std::sqrt(3.f);
        const float extentX = dx * kArenaSide;
        const float extentZ = 1.5f * kArenaSide;
        if (arena) {
            const std::vector<Vector3> prism = HexPrism();
            for (int row = 0; row < kArenaSide; ++row) {
                for (int col = 0; col < kArenaSide; ++col) {
                    SceneObject& tile = world->CreateObject("Tile");
                    tile.SetLayer(kGroundLayer);
                    // Odd rows move half a tile sideways and rows are 1.5 apart, which makes the
                    // hexagons interlock: row 1, column 0 stands at x 0.866, z 1.5.
                    tile.transform().SetPosition(
                        {dx * (static_cast<float>(col) + 0.5f * static_cast<float>(row & 1)), 0,
                         1.5f * static_cast<float>(row)});
                    tile.AddComponent<ConvexHullCollider>().SetPoints(prism);
                }
            }
        } else {
            SceneObject& floor = world->CreateObject("Floor");
            floor.SetLayer(kGroundLayer);
            // A box one unit high centred at -0.5 has its top at y 0, level with the hex tiles, so
            // both grounds carry the spheres at the same height.
            floor.transform().SetPosition({extentX * 0.5f, -0.5f, extentZ * 0.5f});
            floor.AddComponent<BoxCollider>().SetSize({extentX + 4.f, 1.f, extentZ + 4.f});
        }
        for (int i = 0; i < kSpheres; ++i) {
            SceneObject& ball = world->CreateObject("Sphere");
            ball.transform().SetPosition({extentX * (0.15f + 0.2f * static_cast<float>(i % 4)),
                                          0.5f,
                                          extentZ * (0.15f + 0.2f * static_cast<float>(i / 4))});
            ball.AddComponent<SphereCollider>().SetRadius(0.5f);
            spheres.push_back(&ball.AddComponent<Rigidbody>());
            SceneObject& sensor = world->CreateObject("Sensor", &ball.transform());
            sensor.SetLayer(kSensorLayer);
            auto& trigger = sensor.AddComponent<SphereCollider>();
            trigger.SetRadius(1.5f);
            trigger.SetTrigger(true);
        }
        // Settle, and let the broadphase sort its static set.
        for (int i = 0; i < 150; ++i) {
            Step();
        }
    }

    void Drive() {
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            // The heading turns 0.02 rad per 0.02 s step, so at speed 6 a ball circles with a
            // radius of about 6, well short of its neighbours some 30 away. Adding i gives each
            // ball its own phase.
            const float heading = 0.02f * static_cast<float>(step) + static_cast<float>(i);
            const Vector3 v = spheres[i]->velocity();
            // The vertical velocity is passed through so that gravity and ground contact still
            // decide it.
            spheres[i]->SetVelocity({6.f * std::cos(heading), v.y, 6.f * std::sin(heading)});
        }
        ++step;
    }

    void Step() {
        Drive();
        physics->PhysicsStep(kStep);
    }

    int CastRays() {
        int hits = 0;
        RaycastHit hit;
        for (Rigidbody* rb : spheres) {
            const Vector3 p = rb->position();
            // Height is dropped before normalizing, so a bouncing ball still looks level ahead.
            const Vector3 ahead = Vector3{rb->velocity().x, 0, rb->velocity().z}.Normalized();
            hits += Physics::Raycast(p, Vector3::down(), 5.f, PhysicsLayers::kDefaultRaycast,
                                     QueryTriggerInteraction::Ignore, hit);
            hits += Physics::Raycast(p, ahead, 10.f, PhysicsLayers::kDefaultRaycast,
                                     QueryTriggerInteraction::Ignore, hit);
            hits += Physics::Raycast(p, ahead - Vector3::up(), 10.f, PhysicsLayers::kDefaultRaycast,
                                     QueryTriggerInteraction::Ignore, hit);
        }
        return hits;
    }
};

void PhysicsStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    DriveScene scene(state.range(0) != 0, state.range(1) != 0);
    for (auto _ : state) {
        scene.Step();
    }
    // Starts far above the balls; one resting on the ground has its centre near 0.5, its radius.
    float lowest = 1e9f;
    for (Rigidbody* rb : scene.spheres) {
        lowest = std::min(lowest, rb->position().y);
    }
    // A sphere that fell through would make the figure meaningless.
    state.counters["lowest_y"] = lowest;
}

void Raycasts48(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    DriveScene scene(state.range(0) != 0, true);
    double hits = 0;
    for (auto _ : state) {
        const int found = scene.CastRays();
        benchmark::DoNotOptimize(found);
        hits += found;
    }
    // Per iteration, of 48.
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

// arena 1: the hex arena, 0: one flat box; sensors_see_ground 0: sensors ignore the ground.
BENCHMARK(PhysicsStep)
    ->ArgNames({"arena", "sensors_see_ground"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Raycasts48)->ArgName("arena")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
