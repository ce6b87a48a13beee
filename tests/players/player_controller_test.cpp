/*
 * Checks how a car controller starts, steps, switches its modules, dies and is counted, with no
 * network involved. CarOptions choose the parts and the starting conditions, the cars helper
 * spawns the car, and a test then runs frames of kDt and reads the result. One frame completes the
 * start sequence unless holdStart keeps it open. Scripted brains and motors write their calls to a
 * shared journal, which is how the order within a step can be compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CarFixture.h"
#include "gameplay/GameplayManager.h"
#include "players/DeactivateOnDead.h"
#include "players/PlayerManager.h"

namespace {

using namespace CarTesting;
using GameKit::PlayerController;

// Expected exactly once by both spare-brain tests, wherever the spare brain sits.
constexpr const char* kMultipleBrains = "CarTesting::TestController: multiple brains";

// Loaded, ready and started at once.
class StartedManager : public GameKit::GameplayManager {
public:
    void Start() {
        SetLoaded();
        SetLocalPlayerReady();
        SetStarted();
    }
};

class PlayerControllerTest : public CarTest {
protected:
    // Spawns a car and runs the frame that completes its start. An arcade motor, which CarOptions
    // asks for by default, is replaced by the scripted one that writes to the journal, while
    // MotorKind::None is kept. A test that wants the arcade motor calls cars.Spawn itself.
    Car Started(CarOptions options = {}) {
        if (options.motor == MotorKind::Arcade) {
            options.motor = MotorKind::Script;
        }
        Car car = cars.Spawn(options);
        Frames(1, kDt);
        return car;
    }
};

TEST_F(PlayerControllerTest, StartShowsTheCarAndSwitchesItsModulesOn) {
    CarOptions options;
    options.motor = MotorKind::Script;
    // Keeps the start sequence from ending, so the state before play can be inspected for as long
    // as needed.
    options.holdStart = true;
    Car car = cars.Spawn(options);
    Frames(1, kDt);
    // Before the start sequence ends: hidden, body out, modules off.
    EXPECT_FALSE(car.controller->playing());
    EXPECT_FALSE(car.model->sceneObject().activeSelf());
    EXPECT_FALSE(car.body->sceneObject().activeSelf());
    EXPECT_FALSE(car.brain->enabled());
    EXPECT_FALSE(car.scriptMotor->enabled());
    EXPECT_FALSE(car.health->enabled());
    // Both modules are initialized once while still disabled, so their setup cannot depend on
    // being enabled.
    EXPECT_EQ(car.brain->initializeCount, 1);
    EXPECT_EQ(car.scriptMotor->initializeCount, 1);

    car.controller->holdStart = false;
    Frames(1, kDt);
    EXPECT_TRUE(car.controller->playing());
    EXPECT_TRUE(car.model->sceneObject().activeSelf());
    EXPECT_TRUE(car.body->sceneObject().activeSelf());
    EXPECT_TRUE(car.brain->enabled());
    EXPECT_TRUE(car.scriptMotor->enabled());
    EXPECT_TRUE(car.health->enabled());
    EXPECT_TRUE(car.controller->hasAuthority());
    // The result has three states: false here means that a brain exists and is not an AI, while a
    // car without a brain gives nullopt.
    EXPECT_EQ(car.controller->isAI(), std::optional<bool>(false));
}

TEST_F(PlayerControllerTest, RunsBrainBeforeMotorInEveryStep) {
    Car car = Started();
    // Drops what the starting frame wrote, leaving only the next step in the journal.
    cars.journal->clear();
    Frames(1, kDt);
    // The brain precedes the motor in the fixed, normal and late phases, so the motor acts on
    // input from the same step. "post" falls between the two updates. The list has one fixed pair
    // because a frame of kDt holds one fixed step.
    const Journal expected = {"brain.fixed",  "motor.fixed", "brain.update", "post",
                              "motor.update", "brain.late",  "motor.late"};
    EXPECT_EQ(*cars.journal, expected);

    // A car that is not driven runs neither.
    car.controller->SetModulesActive(false);
    // Cleared after the switch, so the two frames that follow are judged alone.
    cars.journal->clear();
    Frames(2, kDt);
    EXPECT_TRUE(cars.journal->empty());
}

TEST_F(PlayerControllerTest, SecondBrainIsSwitchedOffAndTheFirstKept) {
    Engine::Ref<ScriptBrain> extra;
    CarOptions options;
    // Runs while the car is being built, so the spare brain is already there when the controller
    // collects its brains.
    options.extra = [&extra](Engine::SceneObject& root) {
        Engine::SceneObject& child = root.world().CreateObject("SpareBrain", &root.transform());
        extra = &child.AddComponent<ScriptBrain>();
    };
    Car car = Started(options);
    EXPECT_EQ(log().Count(Engine::LogType::Error, kMultipleBrains), 1);
    EXPECT_EQ(car.controller->brain(), car.brain.get());
    ASSERT_TRUE(extra);
    // A spare brain on a child loses its whole object, while the car's root stays active.
    EXPECT_FALSE(extra->sceneObject().activeSelf());
    EXPECT_TRUE(car.root->activeSelf());
}

TEST_F(PlayerControllerTest, SecondBrainOnTheCarsOwnObjectIsOnlyDisabled) {
    // Deactivating its object would switch off the whole car.
    Engine::Ref<ScriptBrain> extra;
    CarOptions options;
    options.extra = [&extra](Engine::SceneObject& root) {
        extra = &root.AddComponent<ScriptBrain>();
    };
    Car car = Started(options);
    EXPECT_EQ(log().Count(Engine::LogType::Error, kMultipleBrains), 1);
    EXPECT_TRUE(car.root->activeInHierarchy());
    EXPECT_TRUE(car.controller->playing());
    ASSERT_TRUE(extra);
    // Here the component is disabled and its object left alone, and the first brain keeps running.
    EXPECT_FALSE(extra->enabled());
    EXPECT_TRUE(car.brain->enabled());
}

TEST_F(PlayerControllerTest, MissingBrainAndMotorAreLoggedAndSkipped) {
    CarOptions options;
    options.brain = BrainKind::None;
    options.motor = MotorKind::None;
    Car car = cars.Spawn(options);
    Frames(3, kDt);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "CarTesting::TestController: missing brain"));
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "CarTesting::TestController: missing motor"));
    // Missing modules are reported but do not block the start.
    EXPECT_TRUE(car.controller->playing());
    EXPECT_EQ(car.controller->isAI(), std::nullopt);
}

TEST_F(PlayerControllerTest, SetModulesActiveTwiceDoesNothingUnlessForced) {
    Car car = Started();
    car.controller->actions().horizontal = 0.5f;
    // Changed without telling the controller, which still counts its modules as active. This
    // reveals whether a later call applies the states again.
    car.brain->SetEnabled(false);
    // The modules are already active, so the call returns without touching anything: the brain
    // stays off and the input stays 0.5.
    car.controller->SetModulesActive(true);
    EXPECT_FALSE(car.brain->enabled());
    EXPECT_FLOAT_EQ(car.controller->actions().horizontal, 0.5f);
    // Forcing applies every module state again and also clears the input, taking horizontal from
    // 0.5 to 0.
    car.controller->SetModulesActive(true, true);
    EXPECT_TRUE(car.brain->enabled());
    EXPECT_FLOAT_EQ(car.controller->actions().horizontal, 0.f);
}

TEST_F(PlayerControllerTest, ModulesFollowAuthorityAndConditions) {
    Engine::Ref<Engine::Transform> gadget;
    CarOptions options;
    options.authority = false;
    Car car = cars.Spawn(options);
    // The module's condition captures this by reference and reads the current value on each
    // evaluation.
    bool allowed = false;
    Engine::SceneObject& gadgetObject = world.CreateObject("Gadget", &car.root->transform());
    // AddModule returns the module itself, so the mode and condition are set in one chain.
    // SceneObject mode switches the gadget's whole object, having no component to enable.
    PlayerController::Module& conditional =
        car.controller->AddModule(&gadgetObject.transform())
            .SetActivationMode(PlayerController::ActivationMode::SceneObject)
            .SetCustomShouldBeActive([&allowed] { return allowed; });
    Frames(1, kDt);

    // No authority: the brain and the health stay off, the motor runs.
    EXPECT_TRUE(car.controller->modulesEnabled());
    EXPECT_FALSE(car.brain->enabled());
    EXPECT_FALSE(car.health->enabled());
    // The motor does not require authority, so it runs on a car controlled elsewhere. This is the
    // arcade motor, as the car was not made by Started.
    EXPECT_TRUE(car.arcade->enabled());
    EXPECT_FALSE(gadgetObject.activeSelf());

    allowed = true;
    // The condition is evaluated on a refresh, so changing the variable has to be followed by this
    // call.
    car.controller->RefreshModulesActivation();
    EXPECT_TRUE(gadgetObject.activeSelf());

    // Gaining authority switches the authority modules on.
    car.controller->authority = true;
    // Reads the authority again and applies the module states in one call; no separate refresh is
    // needed.
    car.controller->RefreshAuthority();
    EXPECT_TRUE(car.controller->hasAuthority());
    EXPECT_TRUE(car.brain->enabled());
    EXPECT_TRUE(car.health->enabled());
    // Adding the same transform again returns the existing module, so one target never gets two
    // competing entries.
    EXPECT_EQ(&car.controller->AddModule(&gadgetObject.transform()), &conditional);
}

TEST_F(PlayerControllerTest, ModuleForNothingIsHarmlessAndNotStored) {
    Car car = Started();
    const std::size_t before = car.controller->modules().size();
    // A null target still returns a module that accepts the chained calls, so callers need no null
    // check.
    car.controller->AddModule(nullptr).SetRequiresAuthority(true).SetActive(true);
    EXPECT_EQ(car.controller->modules().size(), before);
}

// Counts the car's own event and the static event shared by all cars separately.
struct DeathCounts {
    int carDead = 0;
    int anyDead = 0;
};

TEST_F(PlayerControllerTest, DeathSwitchesOffHidesAndTellsOnce) {
    Car car = Started();
    DeathCounts counts;
    car.controller->onDead.Add([&counts] { ++counts.carDead; });
    // The callback refers to locals of this test and the event is static, so the connection must
    // end with the scope.
    Engine::ScopedConnection<PlayerController&> any(PlayerController::onPlayerDead,
                                                    [&counts, &car](PlayerController& c) {
                                                        EXPECT_EQ(&c, car.controller.get());
                                                        ++counts.anyDead;
                                                    });
    car.controller->Kill();
    // The second kill finds the car dead and raises nothing, which leaves both counts at 1.
    car.controller->Kill();
    EXPECT_TRUE(car.controller->isDead());
    EXPECT_EQ(counts.carDead, 1);
    EXPECT_EQ(counts.anyDead, 1);
    EXPECT_FALSE(car.controller->modulesEnabled());
    EXPECT_FALSE(car.model->sceneObject().activeSelf());
    EXPECT_FALSE(car.body->sceneObject().activeSelf());
    // Death hides the model and the body but leaves the root active, so the controller can still
    // be asked about its state.
    EXPECT_TRUE(car.root->activeSelf());
}

TEST_F(PlayerControllerTest, CancelledKillLeavesTheCarDriving) {
    Car car = Started();
    int deaths = 0;
    car.controller->onDead.Add([&deaths] { ++deaths; });
    car.health->onKillShouldProceed = [] { return false; };
    car.controller->Kill();
    // Passing true skips the check for an enabled health but not this veto, so the car survives
    // both calls.
    car.controller->Kill(true);
    EXPECT_FALSE(car.controller->isDead());
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(car.controller->driving());
}

TEST_F(PlayerControllerTest, SkippingTheTestKillsACarCopyWithoutAuthority) {
    CarOptions options;
    options.authority = false;
    Car car = Started(options);
    // Health requires authority and is off on this copy, which is why the plain kill below has no
    // effect.
    ASSERT_FALSE(car.health->enabled());
    car.controller->Kill();
    EXPECT_FALSE(car.controller->isDead());
    car.controller->Kill(true);
    EXPECT_TRUE(car.controller->isDead());
}

TEST_F(PlayerControllerTest, DestroyOnDeadRemovesTheCar) {
    Car car = Started();
    car.controller->SetOnDeadDestroy(true);
    car.controller->Kill();
    Frames(1, kDt);
    EXPECT_FALSE(car.root.IsLive());
}

// Covers a car killed before its start has finished.
TEST_F(PlayerControllerTest, StartDoneOnADeadCarMarksItPlayingButHidden) {
    CarOptions options;
    options.holdStart = true;
    options.motor = MotorKind::Script;
    Car car = cars.Spawn(options);
    Frames(1, kDt);
    // Health is still disabled before the start, so a plain kill would be ignored.
    car.controller->Kill(true);
    car.controller->holdStart = false;
    Frames(1, kDt);
    // The held sequence still completes and sets playing, but it neither shows the dead car nor
    // enables its modules.
    EXPECT_TRUE(car.controller->playing());
    EXPECT_FALSE(car.model->sceneObject().activeSelf());
    EXPECT_FALSE(car.controller->modulesEnabled());

    // A second StartDone is refused, and the error reports the playing flag.
    car.controller->CallStartDone();
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "CarTesting::TestController: StartDone: playing true"));
}

TEST_F(PlayerControllerTest, WinAndLevelEndSwitchModulesOff) {
    // Created before the cars so that they can find it when they start.
    auto& manager = world.CreateObject("Gameplay").AddComponent<StartedManager>();
    Car a = Started();
    Car b = Started();
    int wins = 0;
    a.controller->onWin.Add([&wins] { ++wins; });
    // A win stops the winner's modules and leaves the other car driving.
    a.controller->InvokeOnWin();
    EXPECT_EQ(wins, 1);
    EXPECT_FALSE(a.controller->modulesEnabled());
    EXPECT_TRUE(b.controller->modulesEnabled());
    EXPECT_EQ(b.controller->gameplayManager(), &manager);

    manager.Start();
    // The level's end reaches b, whose modules were still on. Neither a win nor the level's end
    // counts as a death.
    manager.SetLevelCompleted();
    EXPECT_FALSE(b.controller->modulesEnabled());
    EXPECT_FALSE(a.controller->isDead());
}

TEST_F(PlayerControllerTest, RegistryCountsEnabledCarsAndTheLivingAmongThem) {
    // Has to exist before the cars, which register themselves when they are enabled.
    auto& registry = world.CreateObject("Players").AddComponent<GameKit::PlayerManager>();
    // Shared: the registry outlives this test's body and still reports the cars' removal.
    auto added = std::make_shared<int>(0);
    auto removed = std::make_shared<int>(0);
    registry.onPlayerAdded.Add([added](PlayerController&) { ++*added; });
    registry.onPlayerRemoved.Add([removed](PlayerController&) { ++*removed; });
    Car a = Started();
    Car b = Started();
    Car c = Started();
    EXPECT_EQ(registry.numPlayers(), 3);
    EXPECT_EQ(registry.numPlayersAlive(), 3);

    // A dead car stays registered, so the total remains 3 while the living drop to 2.
    b.controller->Kill();
    EXPECT_EQ(registry.numPlayers(), 3);
    EXPECT_EQ(registry.numPlayersAlive(), 2);

    // A disabled car is not counted at all.
    c.controller->SetEnabled(false);
    EXPECT_EQ(registry.numPlayers(), 2);
    EXPECT_EQ(registry.numPlayersAlive(), 1);

    // Twice, or a missing car, changes nothing.
    registry.Add(a.controller.get());
    registry.Add(nullptr);
    registry.Remove(nullptr);
    EXPECT_EQ(registry.numPlayers(), 2);
    // Three cars gave three additions; the duplicate and the nulls raised no event. The single
    // removal is the disabled car c.
    EXPECT_EQ(*added, 3);
    EXPECT_EQ(*removed, 1);

    // A manager that is not the registered one ignores additions.
    Engine::SceneObject& twinObject = world.CreateObject("Twin");
    auto& twin = twinObject.AddComponent<GameKit::PlayerManager>();
    // c is disabled and unregistered at this point, so an addition leaking through the twin would
    // show in the real registry.
    twin.Add(c.controller.get());
    EXPECT_FALSE(registry.Contains(c.controller.get()));

    c.controller->SetEnabled(true);
    // The total of 3 again includes the dead b. Additions go to the end, so a keeps the front
    // place.
    EXPECT_EQ(registry.numPlayers(), 3);
    EXPECT_EQ(registry.players().front(), a.controller.get());
}

TEST_F(PlayerControllerTest, DeactivateOnDeadSwitchesItsObjectOff) {
    Car car = Started();
    Engine::SceneObject& tag = world.CreateObject("NameTag");
    auto& watcher = tag.AddComponent<GameKit::DeactivateOnDead>();
    watcher.SetHealth(car.health.get());
    Engine::SceneObject& disabledTag = world.CreateObject("Other");
    auto& idle = disabledTag.AddComponent<GameKit::DeactivateOnDead>();
    idle.SetHealth(car.health.get());
    // A disabled watcher ignores the death even though it holds the same health.
    idle.SetEnabled(false);
    car.controller->Kill();
    EXPECT_FALSE(tag.activeSelf());
    EXPECT_TRUE(disabledTag.activeSelf());
}

}  // namespace
