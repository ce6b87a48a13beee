/*
 * Checks which car events spawn which pooled effects, where they appear and how their particles
 * are drawn. The fixture instantiates a hand-made car with a fake motor; tests then raise events
 * or change the motor's values, run frames where time matters, and count the spawned instances in
 * the object pool. ExpectAtTheCar also checks position and live particles. A derived fixture adds
 * a camera and inspects the draw list built for it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/EffectContent.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/Effect.h"
#include "players/Health.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotor.h"
#include "players/platform/ObjectPool.h"
#include "players/platform/ParticleRenderer.h"
#include "players/platform/ParticleSystem.h"
#include "players/volteka/PlayerEffects.h"
#include "render/Camera.h"
#include "render/DrawList.h"
#include "render/RenderSystem.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::Vector3;

constexpr float kDt = 0.02f;

// A motor whose ground contact and sideways speed the test sets.
class FakeMotor : public GameKit::PlayerMotor {
public:
    // Starts on the ground, so that the fixture's first frame does not look like the end of a
    // flight.
    bool grounded = true;
    float sideways = 0.f;
    // Sideways speed is the x component in the car's own space; the other two stay zero, so
    // drifting is all this motor can report.
    Engine::Vector3 localVelocity() const override { return {sideways, 0.f, 0.f}; }
    std::optional<bool> isOnGround() const override { return grounded; }
};

// A car by hand: the effects component wired as on the game's car templates, the model away from
// the car's root so that "at the car" means at the model.
class CarEffectsTest : public Testing::WorldTest {
protected:
    // Templates are registered before the car is instantiated. The pointer members are filled by
    // the template callback, so they are null until Instantiate has run.
    CarEffectsTest() {
        Engine::RenderSystem::Of(world);
        Content::RegisterEffectTemplates(world);
        // Built as a template, as the game's cars are: the effects subscribe once it is whole.
        world.templates().Register("TestCar", [this](Engine::SceneObject& car) {
            auto& descriptor = car.AddComponent<GameKit::PlayerDescriptor>();
            auto& health = car.AddComponent<GameKit::Health>();
            motor = &car.AddComponent<FakeMotor>();
            controller = &car.AddComponent<GameKit::PlayerController>();
            Engine::SceneObject& model = world.CreateObject("Model", &car.transform());
            // A world position set after parenting, so the model is at kModel wherever the car's
            // root is. ExpectAtTheCar measures from the same constant.
            model.transform().SetPosition(kModel);
            descriptor.SetModelRoot(&model.transform());
            Engine::SceneObject& bodyObject = world.CreateObject("Body", &car.transform());
            body = &bodyObject.AddComponent<Engine::Rigidbody>();
            descriptor.SetPhysicsRoot(body);
            // Created outside the car's hierarchy, to stand for another car's body in a contact.
            Engine::SceneObject& otherObject = world.CreateObject("Other");
            other = &otherObject.AddComponent<Engine::Rigidbody>();

            // Jump and bump share the burst effect, so a count of bursts alone does not tell the
            // two apart; the tests raise one of the events at a time.
            auto& effects = car.AddComponent<PlayerEffects>();
            effects.SetPlayerController(controller);
            effects.SetHealth(&health);
            effects.SetPlayerDescriptor(&descriptor);
            effects.SetMotor(motor);
            effects.SetWinEffect(GameKit::Effect(Content::kWinFlashEffect));
            effects.SetJumpEffect(GameKit::Effect(Content::kBurstEffect));
            effects.SetDriftEffect(GameKit::Effect(Content::kDustEffect));
            effects.SetBumpEffect(GameKit::Effect(Content::kBurstEffect));
            effects.SetLandingEffect(GameKit::Effect(Content::kLandingPuffEffect));
        });
        world.templates().Instantiate("TestCar", {}, {});
        Frames(1, kDt);
    }

    // Counts the instances that are out of the pool now, not how many were ever spawned, so an
    // effect that has finished and gone back is no longer included.
    int Spawned(const char* name) { return Engine::ObjectPool::Of(world).spawnedCount(name); }

    // Spawned instances of the effect, all within `reach` of the model, with particles alive.
    void ExpectAtTheCar(const char* name, int count, float reach = 1.f) {
        std::vector<Engine::SceneObject*> found;
        for (GameKit::EffectRootPoolable* root :
             world.FindObjectsOfType<GameKit::EffectRootPoolable>()) {
            // The name alone is not enough: an instance that has gone back to the pool may still
            // be found in the world.
            if (root->sceneObject().name() == name &&
                Engine::ObjectPool::Of(world).IsSpawned(root->sceneObject())) {
                found.push_back(&root->sceneObject());
            }
        }
        // A failed ASSERT leaves this helper but not the calling test. With a count of 0 the loop
        // below has nothing to check.
        ASSERT_EQ(static_cast<int>(found.size()), count) << name;
        for (Engine::SceneObject* effect : found) {
            EXPECT_LE((effect->transform().position() - kModel).Magnitude(), reach) << name;
            EXPECT_GT(effect->GetComponent<Engine::ParticleSystem>()->particleCount(), 0) << name;
        }
    }

    static constexpr Vector3 kModel{4.f, 0.5f, -3.f};
    FakeMotor* motor = nullptr;
    GameKit::PlayerController* controller = nullptr;
    Engine::Rigidbody* body = nullptr;
    Engine::Rigidbody* other = nullptr;
};

TEST_F(CarEffectsTest, BumpOfThisCarBurstsAtIt) {
    // The car's body is the second argument here and the first in the drawing test below, so both
    // orders of a contact are covered.
    ContactExplosion::onContact.Invoke(*other, *body);
    ExpectAtTheCar(Content::kBurstEffect, 1);
    // A bump between two other cars is not ours.
    Engine::Rigidbody& third = world.CreateObject("Third").AddComponent<Engine::Rigidbody>();
    ContactExplosion::onContact.Invoke(*other, third);
    // Still the burst from the first contact: no frame has run in between, so it cannot have ended
    // and hidden a wrong second one.
    EXPECT_EQ(Spawned(Content::kBurstEffect), 1);
}

TEST_F(CarEffectsTest, WinFlashesAtTheCar) {
    controller->onWin.Invoke();
    ExpectAtTheCar(Content::kWinFlashEffect, 1);
}

TEST_F(CarEffectsTest, JumpKeepsPlayingItsEffect) {
    motor->onJump.Invoke();
    ExpectAtTheCar(Content::kBurstEffect, 1);
}

// How long the car stays in the air decides whether it lands for the effects.
struct Flight {
    // Frames in the air at 0.02 s each: 3 make 0.06 s, 20 make 0.4 s and 60 make 1.2 s.
    int frames;
    // Landing puffs expected after touchdown; a longer flight does not give more than one.
    int puffs;
};

class LandingTest : public CarEffectsTest, public ::testing::WithParamInterface<Flight> {};

TEST_P(LandingTest, PuffsOnlyAfterARealFlight) {
    // Nothing may appear while the car is in the air. The single frame after touchdown is when the
    // puff is due, since that is when the change of ground contact is seen.
    motor->grounded = false;
    Frames(GetParam().frames, kDt);
    EXPECT_EQ(Spawned(Content::kLandingPuffEffect), 0);
    motor->grounded = true;
    Frames(1, kDt);
    ExpectAtTheCar(Content::kLandingPuffEffect, GetParam().puffs);
}

// The values pin the limit between a hop and a flight to somewhere above 0.06 s and no later than
// 0.4 s.
INSTANTIATE_TEST_SUITE_P(Flights, LandingTest,
                         ::testing::Values(Flight{3, 0}, Flight{20, 1}, Flight{60, 1}));

TEST_F(CarEffectsTest, DriftThrowsAFewDustCloudsASecondBehindTheCar) {
    motor->sideways = 8.f;
    // Shorter than a cloud lasts, so none has gone back to the pool yet.
    Frames(30, kDt);
    // 30 frames are 0.6 s, so three clouds mean that dust is spaced out in time and not thrown on
    // each frame. The model does not move here, so the clouds all stay within the default reach.
    ExpectAtTheCar(Content::kDustEffect, 3);
}

TEST_F(CarEffectsTest, NoDustWhenSlidingSlowlyOrInTheAir) {
    motor->sideways = 4.f;
    Frames(20, kDt);
    // Fast enough, but to the other side and off the ground. The cloud that comes once the car is
    // grounded shows that the direction does not matter and that the missing contact was what held
    // the dust back.
    motor->sideways = -8.f;
    motor->grounded = false;
    Frames(20, kDt);
    EXPECT_EQ(Spawned(Content::kDustEffect), 0);
    motor->grounded = true;
    Frames(1, kDt);
    EXPECT_EQ(Spawned(Content::kDustEffect), 1);
}

// A camera looking at the car from behind and above, as the chase camera does.
class ParticleDrawTest : public CarEffectsTest {
protected:
    ParticleDrawTest() {
        Engine::SceneObject& object = world.CreateObject("Camera");
        // The position is set before LookAt, because the direction is worked out from it: the
        // camera stands at (4, 3.5, -11) and looks at (4, 0.5, -3).
        object.transform().SetPosition(kModel + Vector3{0.f, 3.f, -8.f});
        object.transform().LookAt(kModel);
        camera = &object.AddComponent<Engine::Camera>();
    }

    // Draw items of particle renderers and how many particle cubes they hold.
    int DrawnParticles(int* items = nullptr) {
        const Engine::DrawList list = Engine::RenderSystem::Of(world).BuildDrawList(*camera);
        int cubes = 0;
        int drawn = 0;
        for (const Engine::DrawItem& item : list.items) {
            if (dynamic_cast<const Engine::ParticleRenderer*>(item.renderer) != nullptr) {
                ++drawn;
                // A cube is counted as 8 vertices, so a mesh of 80 vertices holds 10 particles.
                // Adding a vertex layout with separate corners per face would break this division.
                cubes += item.mesh->vertexCount() / 8;
            }
        }
        if (items != nullptr) {
            *items = drawn;
        }
        return cubes;
    }

    Engine::Camera* camera = nullptr;
};

TEST_F(ParticleDrawTest, AliveParticlesAreDrawnAndNothingOnceTheyDied) {
    EXPECT_EQ(DrawnParticles(), 0);
    ContactExplosion::onContact.Invoke(*body, *other);
    Engine::SceneObject* burst = nullptr;
    // Keeps the last root found, which relies on the bump having produced the single effect in
    // this world.
    for (auto* root : world.FindObjectsOfType<GameKit::EffectRootPoolable>()) {
        burst = &root->sceneObject();
    }
    ASSERT_NE(burst, nullptr);
    Engine::ParticleSystem& sparks = *burst->GetComponent<Engine::ParticleSystem>();
    int items = 0;
    // The helper's cube count has to match the live particles, and one item means they share one
    // mesh instead of being drawn one by one.
    EXPECT_EQ(DrawnParticles(&items), sparks.particleCount());
    EXPECT_GT(sparks.particleCount(), 0);
    EXPECT_EQ(items, 1);

    // Moved and shrunk as they age, still one call.
    sparks.Simulate(sparks.startLifetime() * 0.5f);
    EXPECT_EQ(DrawnParticles(&items), sparks.particleCount());
    EXPECT_EQ(items, 1);

    // On top of the half lifetime already simulated this makes one and a half, so no particle can
    // be left. An empty system must add no draw item at all.
    sparks.Simulate(sparks.startLifetime());
    EXPECT_EQ(sparks.particleCount(), 0);
    EXPECT_EQ(DrawnParticles(&items), 0);
    EXPECT_EQ(items, 0);
}

TEST_F(ParticleDrawTest, ParticlesOutOfViewAreCulled) {
    controller->onWin.Invoke();
    EXPECT_GT(DrawnParticles(), 0);
    // The target lies far behind the camera, which therefore turns its back on the car. No frame
    // runs, so the particles are still alive and only the view has changed.
    camera->transform().LookAt(kModel + Vector3{0.f, 0.f, -100.f});
    EXPECT_EQ(DrawnParticles(), 0);
}

}  // namespace
