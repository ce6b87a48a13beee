/*
 * Runs the game's own cars through whole matches and checks how they behave in each match state:
 * throttle, jumps, tile marking, spawn poses, falls, effects, display and vibration. The match
 * fixture loads an offline or online match and steps it frame by frame; tests wait for a state,
 * act through input, events or the car's body, and look at the cars again. Small helpers turn a
 * car's child objects into yes or no answers. Input set for the next frame takes effect when Frame
 * runs, so it has to be set before that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../gameplay_volteka/ClassicMatchFixture.h"
#include "arena/TileMarker.h"
#include "content/CarContent.h"
#include "content/EffectContent.h"
#include "engine/Event.h"
#include "haptics/Haptics.h"
#include "network/NetworkManager.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/Effect.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotor.h"
#include "players/platform/ObjectPool.h"
#include "players/volteka/PlayerEffects.h"
#include "players/volteka/PlayerHUD.h"

namespace {

using ClassicTesting::ClassicMatchTest;
using GameKit::NetworkManager;
using State = GameplayManagerVolteka::State;

// Prefix of the car's log messages, joined with the text a test expects.
constexpr const char* kSource = "PlayerControllerVolteka: ";

// A marker that is missing and one that is switched off, itself or through a parent, both count as
// not marking.
bool MarksTiles(const PlayerControllerVolteka& car) {
    const TileMarker* marker = car.sceneObject().GetComponentInChildren<TileMarker>(true);
    return marker != nullptr && marker->sceneObject().activeInHierarchy();
}

bool Bumps(const PlayerControllerVolteka& car) {
    const ContactExplosion* bump = car.sceneObject().GetComponentInChildren<ContactExplosion>(true);
    return bump != nullptr && bump->sceneObject().activeInHierarchy();
}

// A car without a descriptor counts as not shown; one with a descriptor must have a model root, as
// that is used without a check.
bool ModelShown(const PlayerControllerVolteka& car) {
    const GameKit::PlayerDescriptor* descriptor = car.descriptor();
    return descriptor != nullptr && descriptor->modelRoot()->sceneObject().activeInHierarchy();
}

// Takes a copy, so the caller's vector keeps its height.
Engine::Vector3 Flat(Engine::Vector3 v) {
    v.y = 0.f;
    return v;
}

// Distance on the ground plane, so that a car dropping or settling on the tiles does not count as
// moved: (0, 5, 0) and (3, 0, 4) are 5 apart.
float FlatDistance(const Engine::Vector3& a, const Engine::Vector3& b) {
    return (Flat(a) - Flat(b)).Magnitude();
}

TEST_F(ClassicMatchTest, TilesAreMarkedOnlyWhileTheMatchIsPlayed) {
    OfflineWaitingForInput();
    for (PlayerControllerVolteka* car : Cars()) {
        EXPECT_FALSE(MarksTiles(*car));
        EXPECT_FALSE(car->isNewGameManagerPlaying());
    }

    PressPlayOffline();
    ASSERT_TRUE(StepUntilState(State::Playing));
    // One more frame after the state is reached, so the cars have had an update in it before their
    // parts are checked.
    Frame();
    for (PlayerControllerVolteka* car : Cars()) {
        EXPECT_TRUE(car->isPlaying());
        EXPECT_TRUE(MarksTiles(*car));
        EXPECT_TRUE(Bumps(*car));
    }

    Local()->Kill();
    // The local player's fall ends the match within the call. No frame runs before the checks
    // below, so marking and bumps have to stop at once, on the surviving cars too.
    ASSERT_EQ(CurrentState(), State::LevelCompleted);
    for (PlayerControllerVolteka* car : Cars()) {
        EXPECT_FALSE(MarksTiles(*car));
        EXPECT_FALSE(Bumps(*car));
    }
}

// The game's car templates carry the effects: a bump between two cars bursts at each of them.
TEST_F(ClassicMatchTest, ABumpBurstsAtBothCars) {
    OfflineWaitingForInput();
    PressPlayOffline();
    ASSERT_TRUE(StepUntilState(State::Playing));
    for (PlayerControllerVolteka* car : Cars()) {
        EXPECT_NE(car->sceneObject().GetComponent<PlayerEffects>(), nullptr)
            << car->sceneObject().name();
    }
    ASSERT_FALSE(AiCars().empty());
    PlayerControllerVolteka& local = *Local();
    PlayerControllerVolteka& ai = *AiCars().front();
    Engine::ObjectPool& pool = Engine::ObjectPool::Of(world);
    // The baseline: with no burst out before the contact, the two counted afterwards belong to it.
    ASSERT_EQ(pool.spawnedCount(Content::kBurstEffect), 0);

    // One shared event for both cars. Each one's effects have to recognise their own body in it,
    // the local car's as the first argument and the AI car's as the second.
    ContactExplosion::onContact.Invoke(*local.Rigidbody(), *ai.Rigidbody());
    ASSERT_EQ(pool.spawnedCount(Content::kBurstEffect), 2);
    for (PlayerControllerVolteka* car : {&local, &ai}) {
        const Engine::Vector3 at = car->descriptor()->modelRoot()->position();
        int near = 0;
        for (GameKit::EffectRootPoolable* effect :
             world.FindObjectsOfType<GameKit::EffectRootPoolable>()) {
            if (pool.IsSpawned(effect->sceneObject()) &&
                (effect->transform().position() - at).Magnitude() < 0.01f) {
                ++near;
            }
        }
        // Two bursts in total could still both be at the same car; counting those within 0.01 of
        // each model rules that out.
        EXPECT_EQ(near, 1) << car->sceneObject().name();
    }
}

TEST_F(ClassicMatchTest, AHardDriftThrowsDustBehindTheCar) {
    OfflinePlaying();
    PlayerControllerVolteka& local = *Local();
    // Dust needs ground contact, so the car has to land first. A motor that gives no answer about
    // the ground is taken as being in the air.
    ASSERT_TRUE(StepUntil([&] { return local.motor()->isOnGround().value_or(false); }, 2.0));
    Engine::ObjectPool& pool = Engine::ObjectPool::Of(world);
    ASSERT_EQ(pool.spawnedCount(Content::kDustEffect), 0);
    // Sideways for a few frames, as in a hard drift.
    for (int i = 0; i < 5; ++i) {
        const Engine::Vector3 right = local.descriptor()->transformRoot()->right();
        // Set again on each frame, along the car's present right, because driving and physics
        // change both the velocity and the heading in between.
        local.Rigidbody()->SetVelocity(right * 14.f);
        Frame();
    }
    ASSERT_GE(pool.spawnedCount(Content::kDustEffect), 1);
    const Engine::Vector3 at = local.descriptor()->modelRoot()->position();
    for (GameKit::EffectRootPoolable* effect :
         world.FindObjectsOfType<GameKit::EffectRootPoolable>()) {
        // The car slid on after the first cloud: within the few frames' travel.
        if (pool.IsSpawned(effect->sceneObject()) &&
            effect->sceneObject().name() == Content::kDustEffect) {
            // Five frames of 0.02 s at 14 units a second are about 1.4 units of sliding, which
            // leaves some room for the cloud's own offset.
            EXPECT_LT((effect->transform().position() - at).Magnitude(), 2.5f);
        }
    }
}

TEST_F(ClassicMatchTest, EveryCarDrivesAtFullThrottleOnlyOncePlaying) {
    OfflineWaitingForInput();
    Frame();
    // Waiting for the player: what the brain says stands.
    EXPECT_EQ(Local()->actions().vertical, 0.f);

    PressPlayOffline();
    ASSERT_TRUE(StepUntilState(State::Playing));
    // Even braking does not slow a car down.
    Engine::Input::SetAxisOverride("Vertical", -1.f);
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
        for (PlayerControllerVolteka* car : Cars()) {
            // An AI car may fall during these frames, and a dead one is not held to the throttle
            // rule.
            if (!car->isDead()) {
                EXPECT_EQ(car->actions().vertical, 1.f) << car->sceneObject().name();
            }
        }
    }
}

TEST_F(ClassicMatchTest, AJumpInTheCarsFirstHalfSecondIsIgnored) {
    OfflineWaitingForInput();
    PlayerControllerVolteka& local = *Local();
    // Play starts the match, and the cars start with it.
    PressPlayOffline();
    // Waits for the car's own flag and not for the match state, since the half second counts from
    // the car's start.
    ASSERT_TRUE(StepUntil([&] { return local.playing(); }));
    int jumps = 0;
    local.motor()->onJump.Add([&] { ++jumps; });

    PressJumpNextFrame();
    Frame();
    EXPECT_FALSE(local.actions().jump);
    // Without the release the second press below would not be a new one.
    ReleaseJumpNextFrame();
    // Game time: 30 frames of 0.02 s take the car past its first half second.
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
    }
    // The early press must be dropped and not stored: 30 frames make 0.6 s, and no jump may have
    // followed once the half second was over.
    EXPECT_EQ(jumps, 0);

    PressJumpNextFrame();
    Frame();
    EXPECT_TRUE(local.actions().jump);
}

TEST_F(ClassicMatchTest, DuringTheCountdownACarStandsStillWhateverTheInput) {
    StartServer();
    Load(Online());
    // Far longer than the test runs, so the countdown cannot end under it: the 40 frames below
    // take 0.8 s of game time.
    SetStartMatchDuration(60);
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilState(State::PendingStartMatch));
    // The car may not exist yet on the first steps, so the null check comes before driving().
    ASSERT_TRUE(StepUntil([&] { return Local() != nullptr && Local()->driving(); }));
    PlayerControllerVolteka& local = *Local();
    // Landed on the arena first.
    Settle(0.5);
    const Engine::Vector3 before = local.Rigidbody()->position();

    Engine::Input::SetAxisOverride("Horizontal", 1.f);
    Engine::Input::SetAxisOverride("Vertical", 1.f);
    // Jump is pressed on frames 0, 10, 20 and 30 and released one frame later, which makes four
    // separate presses while both axes are held at full.
    for (int frame = 0; frame < 40; ++frame) {
        if (frame % 10 == 0) {
            PressJumpNextFrame();
        } else if (frame % 10 == 1) {
            ReleaseJumpNextFrame();
        }
        Frame();
        EXPECT_EQ(local.actions().horizontal, 0.f);
        EXPECT_EQ(local.actions().vertical, 0.f);
        EXPECT_FALSE(local.actions().jump);
    }
    // Confirms that the countdown was still running; otherwise the zero inputs above would say
    // nothing about it.
    EXPECT_EQ(CurrentState(), State::PendingStartMatch);
    EXPECT_TRUE(local.isPendingStartMatch());
    EXPECT_FALSE(local.isPracticing());
    EXPECT_FALSE(MarksTiles(local));
    EXPECT_LT(FlatDistance(local.Rigidbody()->position(), before), 0.05f);
}

TEST_F(ClassicMatchTest, TheMatchStartPutsEveryCarBackOnItsSpawnPose) {
    StartServer();
    Load(Online());
    // Short, because this test waits for the countdown to end; it is set before the online match
    // is requested.
    SetStartMatchDuration(1);
    NetworkManager::PlayOnlineCreatePrivate();
    ASSERT_TRUE(StepUntilState(State::PendingStartMatch));
    Net::Client& other = Raw("other");
    // The second client enters the same room by the name that the game's own client has for it.
    ASSERT_TRUE(other.JoinRoom(client().currentRoom()->name()));
    ASSERT_TRUE(PumpUntil([&] { return other.currentRoom() != nullptr; }));
    ASSERT_TRUE(StepUntil([&] { return Local() != nullptr && Local()->driving(); }));
    PlayerControllerVolteka& local = *Local();
    ASSERT_TRUE(local.spawnPose().has_value());
    const Engine::Vector3 spawn = local.spawnPose()->position;
    // Pushed aside while waiting.
    local.motor()->Teleport(spawn + Engine::Vector3(3.f, 0.f, 0.f), 90.f);
    Frame();
    // Proves that the push worked and that a frame alone does not undo it, so the small distance
    // after the start must come from the reset.
    ASSERT_GT(FlatDistance(local.Rigidbody()->position(), spawn), 2.f);

    ASSERT_TRUE(StepUntilState(State::Playing));
    // Looser than the check in the teleport test, as the car may already have begun to drive when
    // the state is seen.
    EXPECT_LT(FlatDistance(local.Rigidbody()->position(), spawn), 0.5f);
}

TEST_F(ClassicMatchTest, WithoutPracticeAFallIsAFall) {
    OfflinePlaying();
    PlayerControllerVolteka& local = *Local();
    int practiceFalls = 0;
    // The event is shared by all cars and the handler refers to a local counter. The scoped
    // connection is declared after that counter, so it is released first when the test ends.
    Engine::ScopedConnection<PlayerControllerVolteka&> watch{
        PlayerControllerVolteka::onPlayerDeadWhilePracticing,
        [&](PlayerControllerVolteka&) { ++practiceFalls; }};
    const Engine::Vector3 away = local.spawnPose()->position + Engine::Vector3(2.f, 0.f, 0.f);
    local.motor()->Teleport(away, 0.f);

    EXPECT_FALSE(local.isPracticing());
    // Asked directly, without a kill, so that any move back to the spawn pose would show in the
    // position check below.
    EXPECT_TRUE(local.OnKillShouldProceed());
    EXPECT_EQ(practiceFalls, 0);
    // Not put back.
    EXPECT_LT(FlatDistance(local.Rigidbody()->position(), away), 0.1f);
    local.Kill();
    EXPECT_TRUE(local.isDead());
    EXPECT_EQ(practiceFalls, 0);
}

TEST_F(ClassicMatchTest, TeleportingBackRestoresTheSpawnPoseAtRest) {
    OfflinePlaying();
    PlayerControllerVolteka& car = *AiCars().front();
    ASSERT_TRUE(car.spawnPose().has_value());
    const Engine::Vector3 spawn = car.spawnPose()->position;
    car.motor()->Teleport(spawn + Engine::Vector3(0.f, 0.f, 3.f), 45.f);
    // Position, heading and speed are all disturbed, so each of the checks after the teleport has
    // something to restore.
    car.Rigidbody()->SetVelocity({4.f, 0.f, 4.f});

    // No frame follows, so the pose and the rest have to be in place when the call returns.
    car.TeleportToSpawnPose();

    EXPECT_LT(FlatDistance(car.Rigidbody()->position(), spawn), 1e-3f);
    EXPECT_LT(car.Rigidbody()->velocity().Magnitude(), 1e-3f);
    const Engine::Vector3 heading = car.descriptor()->transformRoot()->forward();
    const Engine::Vector3 expected = car.spawnPose()->rotation * Engine::Vector3::forward();
    // Both headings are flattened and made unit length, so the dot product is the cosine of the
    // angle between them: above 0.999 means less than about 2.6 degrees apart.
    EXPECT_GT(Engine::Vector3::Dot(Flat(heading).Normalized(), Flat(expected).Normalized()),
              0.999f);
    // The modules came back on.
    EXPECT_TRUE(MarksTiles(car));
    EXPECT_FALSE(car.isDead());
}

TEST_F(ClassicMatchTest, ACarNotStartedYetHasNoSpawnPoseToGoBackTo) {
    Load(Offline());
    ASSERT_TRUE(StepUntilState(State::PendingLocalPlayerReady));
    // No frame runs after this, so the car has not started and has no spawn pose recorded.
    Engine::SceneObject* object = Engine::Instantiate(Content::kAiCarTemplate, {5.f, 1.f, 5.f});
    ASSERT_NE(object, nullptr);
    auto* car = object->GetComponent<PlayerControllerVolteka>();
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(car->spawnPose().has_value());
    // With no pose the call has to report an error and return instead of reading the empty
    // optional.
    car->TeleportToSpawnPose();
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               std::string(kSource) + "TeleportToSpawnPose: null spawnPose"));
}

TEST_F(ClassicMatchTest, ACarOutAfterTheMatchEndedStaysOnShow) {
    OfflinePlaying();
    std::vector<PlayerControllerVolteka*> ais = AiCars();
    // The test uses the first two entries, one for each phase of the match, so the size is
    // asserted before indexing.
    ASSERT_EQ(ais.size(), 3u);
    // While playing, a fallen AI car goes.
    const Engine::Ref<PlayerControllerVolteka> early(ais[0]);
    ais[0]->Kill();
    Frame();
    EXPECT_FALSE(early.IsLive());

    Local()->Kill();
    ASSERT_EQ(CurrentState(), State::LevelCompleted);
    const Engine::Ref<PlayerControllerVolteka> late(ais[1]);
    ais[1]->Kill(true);
    Frame();
    // The same frame that removed the earlier car must leave this one: dead, but with its model
    // still visible.
    ASSERT_TRUE(late.IsLive());
    EXPECT_TRUE(late->isDead());
    EXPECT_TRUE(ModelShown(*late));
}

// The car's display: the marker the car template floats over its visible root.
Engine::SceneObject* Display(const PlayerControllerVolteka& car) {
    // A car without a visible root or without a marker gives null, which the test asserts against
    // before using the result.
    Engine::Transform* root = car.descriptor()->transformRoot();
    Engine::Transform* marker = root != nullptr ? root->Find("Marker") : nullptr;
    return marker != nullptr ? &marker->sceneObject() : nullptr;
}

TEST_F(ClassicMatchTest, TheHudShowsOverOtherCarsOnly) {
    OfflineWaitingForInput();
    ASSERT_NE(Local(), nullptr);
    for (PlayerControllerVolteka* car : Cars()) {
        ASSERT_NE(car->sceneObject().GetComponent<PlayerHUD>(), nullptr);
        Engine::SceneObject* display = Display(*car);
        ASSERT_NE(display, nullptr);
        // One comparison covers both sides: off for the local player's car, on for the others.
        EXPECT_EQ(display->activeSelf(), car != Local()) << car->sceneObject().name();
    }

    // Enabled again after having started, each looks again.
    for (PlayerControllerVolteka* car : Cars()) {
        auto* hud = car->sceneObject().GetComponent<PlayerHUD>();
        Engine::SceneObject* display = Display(*car);
        hud->SetEnabled(false);
        // Sets the opposite of the right state while the component is off. No frame runs before
        // the check, so the correct value can come only from enabling it again.
        display->SetActive(car == Local());
        hud->SetEnabled(true);
        EXPECT_EQ(display->activeSelf(), car != Local()) << car->sceneObject().name();
    }
}

}  // namespace

namespace {

// Counts selection vibrations since the last ClearRecorded; other haptic types in the record are
// left out.
int SelectionsPlayed() {
    int count = 0;
    for (const Haptics::Record& record : Haptics::Recorded()) {
        count += record.type == Haptics::HapticType::Selection ? 1 : 0;
    }
    return count;
}

TEST_F(ClassicMatchTest, OnlyTheLocalPlayersCarVibratesWhileDrifting) {
    OfflinePlaying();
    // Sideways for a few frames, as in a hard drift.
    const auto slide = [this](PlayerControllerVolteka& car) {
        // Velocity is renewed on each frame along the car's current right, so that the slide lasts
        // for the five frames.
        for (int i = 0; i < 5; ++i) {
            const Engine::Vector3 right = car.descriptor()->transformRoot()->right();
            car.Rigidbody()->SetVelocity(right * 14.f);
            Frame();
        }
    };
    const std::vector<PlayerControllerVolteka*> ai = AiCars();
    ASSERT_FALSE(ai.empty());
    // Both down on the tiles after the start.
    const auto grounded = [](PlayerControllerVolteka* car) {
        return car->motor()->isOnGround().value_or(false);
    };
    // Both cars must be on the ground before either slides, or the AI car's silence could be due
    // to it still being in the air.
    ASSERT_TRUE(StepUntil([&] { return grounded(Local()) && grounded(ai.front()); }, 2.0));
    Haptics::ClearRecorded();
    // The AI car goes first: the record is shared, and after the local car's slide a count of zero
    // could no longer be expected.
    slide(*ai.front());
    EXPECT_EQ(SelectionsPlayed(), 0);

    slide(*Local());
    EXPECT_GT(SelectionsPlayed(), 0);
    // Leaves the shared record empty for whatever test runs next.
    Haptics::ClearRecorded();
}

}  // namespace
