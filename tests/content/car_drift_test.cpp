#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/ClassicMatch.h"
#include "content/EffectContent.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "haptics/Haptics.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/Effect.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "players/PlayerMotor.h"
#include "players/platform/ObjectPool.h"
#include "players/volteka/PlayerEffects.h"
#include "testing/WorldFixture.h"

// The cars' drift and bump feedback in the game's own classic match (a 50-map, four cars, the
// shipped tuning), played headless frame by frame with the player's steering scripted.
namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;
constexpr int kFramesPerSecond = 60;
// A bump throws the car sideways for a while: a slide, but not of the player's steering.
constexpr int kAfterBumpFrames = 90;

State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

Engine::Rigidbody* Body(const GameKit::PlayerController& car) {
    const GameKit::PlayerDescriptor* descriptor = car.descriptor();
    return descriptor != nullptr ? descriptor->physicsRoot() : nullptr;
}

Engine::Vector3 ModelPosition(const GameKit::PlayerController& car) {
    const GameKit::PlayerDescriptor* descriptor = car.descriptor();
    const Engine::Transform* model = descriptor != nullptr ? descriptor->modelRoot() : nullptr;
    return model != nullptr ? model->position() : car.transform().position();
}

int Count(Haptics::HapticType type) {
    const std::vector<Haptics::Record> records = Haptics::Recorded();
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [type](const auto& r) { return r.type == type; }));
}

// What one scripted drive saw of the local car.
struct Drive {
    // |sideways speed| of each frame the car was on the ground, bumps' aftermath left out.
    std::vector<float> groundSideways;
    float driftSpeed = 0.f;
    // Dust clouds thrown by the local car, and how many of them away from any bump.
    int dust = 0;
    int dustUnbumped = 0;
    int dustInTheAir = 0;
    // Drift ticks of the gamepad, away from any bump.
    int ticksUnbumped = 0;

    struct Bump {
        bool local = false;
        // Heavy impacts asked for in the bump's frame; -1 when other bumps shared it.
        int heavyRumbles = 0;
        // Burst effects that appeared at each of the two cars.
        int burstsAtA = 0;
        int burstsAtB = 0;
    };
    std::vector<Bump> bumps;

    float MaxSideways() const {
        return groundSideways.empty()
                   ? 0.f
                   : *std::max_element(groundSideways.begin(), groundSideways.end());
    }
    double ShareAbove(float speed) const {
        const auto above = std::count_if(groundSideways.begin(), groundSideways.end(),
                                         [speed](float x) { return x > speed; });
        return groundSideways.empty()
                   ? 0.0
                   : static_cast<double>(above) / static_cast<double>(groundSideways.size());
    }
};

// The player's steering for the frame, from what the match looks like.
using Steering = std::function<float(int frame, const GameKit::PlayerController& local)>;

class CarDriftTest : public testing::Test {
protected:
    ~CarDriftTest() override {
        Haptics::ClearRecorded();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    // From the first frame of play on, `seconds` of the match (or until the local car is out).
    Drive Play(const Steering& steer, int seconds) {
        Drive drive;
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(5);
        Haptics::ClearRecorded();
        Content::ClassicMatchOptions options;
        options.seed = 5;
        options.autoRestart = false;
        options.matches = 0;
        Engine::World world;
        std::string error;
        EXPECT_TRUE(Content::SetUpClassicMatch(world, options, error)) << error;
        world.scenes().LoadSceneImmediate(0);

        int frame = 0;
        std::map<const Engine::Rigidbody*, int> bumpedAt;
        std::vector<std::pair<const Engine::Rigidbody*, const Engine::Rigidbody*>> pending;
        Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&> contacts(
            ContactExplosion::onContact, [&](Engine::Rigidbody& a, Engine::Rigidbody& b) {
                bumpedAt[&a] = bumpedAt[&b] = frame;
                pending.emplace_back(&a, &b);
            });
        const auto bumpedLately = [&](const Engine::Rigidbody* body) {
            const auto it = bumpedAt.find(body);
            return it != bumpedAt.end() && frame - it->second < kAfterBumpFrames;
        };
        Engine::ObjectPool& pool = Engine::ObjectPool::Of(world);
        std::set<Engine::InstanceId> shown;

        int playing = -1;
        for (; frame < kFramesPerSecond * (seconds + 20); ++frame) {
            if (CurrentState() == State::PendingLocalPlayerInput) {
                // As a steer or Play offline starts it.
                dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind())
                    ->ChangeState(State::Playing);
            }
            GameKit::PlayerController* local = GameKit::NetworkPlayerController::localPlayer();
            if (playing < 0 && CurrentState() == State::Playing && local != nullptr) {
                playing = frame;
                drive.driftSpeed = local->sceneObject().GetComponent<PlayerEffects>()->driftSpeed();
            }
            if (playing >= 0 && local != nullptr) {
                Engine::Input::SetAxisOverride("Horizontal", steer(frame - playing, *local));
            }
            const std::size_t ticksBefore = Haptics::Recorded().size();
            const int heavyBefore = Count(Haptics::HapticType::HeavyImpact);
            pending.clear();
            world.Step(kFrameSeconds);
            if (playing < 0 || local == nullptr) {
                continue;
            }
            if (local->isDead() || frame >= playing + kFramesPerSecond * seconds) {
                break;
            }
            const Engine::Rigidbody* own = Body(*local);
            const GameKit::PlayerMotor* motor = local->motor();
            const bool grounded = motor != nullptr && motor->isOnGround() == true;
            // The first second is the start: cars spread out of their spawn circle.
            const bool sampled = frame >= playing + kFramesPerSecond && !bumpedLately(own);
            if (sampled && grounded) {
                drive.groundSideways.push_back(std::fabs(motor->localVelocity().x));
            }
            if (sampled && Haptics::Recorded().size() > ticksBefore) {
                const std::vector<Haptics::Record> records = Haptics::Recorded();
                for (std::size_t i = ticksBefore; i < records.size(); ++i) {
                    drive.ticksUnbumped += records[i].type == Haptics::HapticType::Selection;
                }
            }

            // Effects that came up this frame, each put down to the car it appeared at.
            std::vector<GameKit::EffectRootPoolable*> fresh;
            std::set<Engine::InstanceId> now;
            for (GameKit::EffectRootPoolable* effect :
                 world.FindObjectsOfType<GameKit::EffectRootPoolable>()) {
                if (pool.IsSpawned(effect->sceneObject())) {
                    now.insert(effect->GetInstanceId());
                    if (!shown.contains(effect->GetInstanceId())) {
                        fresh.push_back(effect);
                    }
                }
            }
            shown = now;
            const auto at = [](const GameKit::EffectRootPoolable& effect,
                               const Engine::Vector3& where, float within) {
                return (effect.transform().position() - where).Magnitude() < within;
            };
            for (const GameKit::EffectRootPoolable* effect : fresh) {
                // Dust comes up behind the car, where its rear wheels are.
                if (effect->sceneObject().name() == Content::kDustEffect &&
                    at(*effect, ModelPosition(*local), 1.f)) {
                    ++drive.dust;
                    drive.dustUnbumped += bumpedLately(own) ? 0 : 1;
                    drive.dustInTheAir += grounded ? 0 : 1;
                }
            }
            const int heavy = Count(Haptics::HapticType::HeavyImpact) - heavyBefore;
            for (const auto& [a, b] : pending) {
                Drive::Bump bump;
                bump.local = a == own || b == own;
                // Told apart only when the bump is the frame's one.
                bump.heavyRumbles = pending.size() == 1 ? heavy : -1;
                for (const GameKit::EffectRootPoolable* effect : fresh) {
                    if (effect->sceneObject().name() != Content::kBurstEffect) {
                        continue;
                    }
                    for (GameKit::PlayerController* car :
                         GameKit::PlayerManager::Instance()->players()) {
                        const Engine::Rigidbody* body = Body(*car);
                        if ((body == a || body == b) && at(*effect, ModelPosition(*car), 0.01f)) {
                            ++(body == a ? bump.burstsAtA : bump.burstsAtB);
                        }
                    }
                }
                drive.bumps.push_back(bump);
            }
        }
        EXPECT_GE(playing, 0) << "the match never started";
        world.Quit();
        Engine::Settings::Close();
        Engine::Input::Reset();
        return drive;
    }

    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
};

// Straight on for three seconds, at full lock for 1.2 s, again and again: hard turns at speed.
float HardTurns(int frame, const GameKit::PlayerController&) {
    return frame % (kFramesPerSecond * 42 / 10) < kFramesPerSecond * 3 ? 0.f : 1.f;
}

float Straight(int, const GameKit::PlayerController&) {
    return 0.f;
}

TEST_F(CarDriftTest, HardTurnsAtSpeedThrowDustOnTheGroundAndDrivingStraightNone) {
    const Drive turns = Play(HardTurns, 14);
    RecordProperty("hardTurnsMaxSideways", std::to_string(turns.MaxSideways()));
    RecordProperty("hardTurnsShareAboveDriftSpeed",
                   std::to_string(turns.ShareAbove(turns.driftSpeed)));
    ASSERT_GT(turns.driftSpeed, 0.f);
    // The cars' own threshold, which the components' default of 6 is far above.
    EXPECT_LT(turns.driftSpeed, 6.f);
    EXPECT_GT(turns.MaxSideways(), turns.driftSpeed);
    EXPECT_GE(turns.dustUnbumped, 2);
    EXPECT_EQ(turns.dustInTheAir, 0);
    EXPECT_GT(turns.ticksUnbumped, 0);

    const Drive straight = Play(Straight, 10);
    RecordProperty("straightMaxSideways", std::to_string(straight.MaxSideways()));
    RecordProperty("straightDustAfterBumps", std::to_string(straight.dust - straight.dustUnbumped));
    ASSERT_GT(straight.groundSideways.size(), 300u);
    // Well clear of the threshold, not just under it.
    EXPECT_LT(straight.MaxSideways(), straight.driftSpeed / 2.f);
    EXPECT_EQ(straight.dustUnbumped, 0);
    EXPECT_EQ(straight.ticksUnbumped, 0);
}

// Driving straight out of the spawn circle with this seed, the player's car meets an AI car, and
// two AI cars meet each other: bumps of the real contact, none staged.
TEST_F(CarDriftTest, EveryBumpBurstsAtBothCarsAndRumblesOnlyTheLocalOnes) {
    const Drive drive = Play(Straight, 30);
    int local = 0;
    for (const Drive::Bump& bump : drive.bumps) {
        SCOPED_TRACE(bump.local ? "the local car's bump" : "a bump between AI cars");
        local += bump.local ? 1 : 0;
        EXPECT_EQ(bump.burstsAtA, 1);
        EXPECT_EQ(bump.burstsAtB, 1);
        if (bump.heavyRumbles >= 0) {
            EXPECT_EQ(bump.heavyRumbles, bump.local ? 1 : 0);
        }
    }
    RecordProperty("bumps", std::to_string(drive.bumps.size()));
    RecordProperty("localBumps", std::to_string(local));
    EXPECT_GE(local, 1);
}

}  // namespace
