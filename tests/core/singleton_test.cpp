/*
 * Checks two singleton rules for components: GameKit::Singleton, with hooks and an optional life
 * across scene loads, and the plainer SimpleSingleton. Tests create components in a world, run
 * frames or load scenes, and then compare the registered instance, the hook counters and the log.
 * The order of creation, lookup and destruction matters throughout: a lookup may come before the
 * engine's create call, and a duplicate that goes away must leave the first instance registered.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/SimpleSingleton.h"
#include "core/Singleton.h"
#include "engine/World.h"
#include "testing/WorldFixture.h"

namespace coretest {

// Counts its singleton hooks; persistence is chosen per instance so one type serves both kinds.
class Manager : public GameKit::Singleton<Manager> {
public:
    explicit Manager(bool persistent = false) : persistent_(persistent) {}
    bool SingletonDontDestroyOnLoad() const override { return persistent_; }

    // Static, so the counts cover all instances and would carry over between tests without the
    // reset in the fixture's constructor.
    static inline int awakeCount = 0;
    static inline int destroyCount = 0;

protected:
    void OnSingletonAwake() override { ++awakeCount; }
    void OnSingletonDestroy() override { ++destroyCount; }

private:
    bool persistent_;
};

// Follows the simple rule, with or without the warning.
class Registry : public Engine::Component {
public:
    explicit Registry(bool warn) : warn_(warn) {}
    void OnCreate() override { GameKit::SimpleSingleton<Registry>::Register(*this, warn_); }
    // A rejected second instance also unregisters when it is destroyed, and the first must remain
    // registered even so.
    void OnDestroyed() override { GameKit::SimpleSingleton<Registry>::Unregister(*this); }

private:
    bool warn_;
};

}  // namespace coretest

namespace {

using coretest::Manager;
using Engine::LogType;
using Engine::Ref;
using Engine::SceneObject;

class SingletonTest : public Testing::WorldTest {
protected:
    SingletonTest() {
        Manager::awakeCount = 0;
        Manager::destroyCount = 0;
    }
    // The flag is passed on to the Manager constructor. The world owns the component, so the
    // reference must not be used after its object is destroyed.
    Manager& Spawn(const std::string& name, bool persistent = false) {
        return world.CreateObject(name).AddComponent<Manager>(persistent);
    }
};

TEST_F(SingletonTest, FirstInstanceRegistersAndAwakesOnce) {
    Manager& manager = Spawn("Manager");
    // Asked before Instance(), which can initialize a component by itself, so this shows that
    // creation alone has registered it.
    EXPECT_EQ(Manager::InstanceDoNotFind(), &manager);
    EXPECT_EQ(Manager::Instance(), &manager);
    EXPECT_EQ(Manager::awakeCount, 1);
    Frames(2);
    EXPECT_EQ(Manager::awakeCount, 1);
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(SingletonTest, InstanceIsNullWithoutAnyInstanceAndLogsNothing) {
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_EQ(Manager::InstanceDoNotFind(), nullptr);
    EXPECT_TRUE(log().Entries().empty());
}

TEST_F(SingletonTest, DestroyingTheInstanceUnregistersItAndLetsANewOneTakeOver) {
    Manager& first = Spawn("First");
    Engine::Destroy(&first.sceneObject());
    // The checks wait for one frame after the destroy request.
    Frames(1);
    EXPECT_EQ(Manager::InstanceDoNotFind(), nullptr);
    EXPECT_EQ(Manager::destroyCount, 1);

    Manager& next = Spawn("Next");
    EXPECT_EQ(Manager::Instance(), &next);
    // One awake for each of the two instances; the second registers without an error because the
    // first is already gone.
    EXPECT_EQ(Manager::awakeCount, 2);
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

class SecondInstanceTest : public SingletonTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondInstanceTest, IsDestroyedAndTheFirstStaysRegistered) {
    const bool persistent = GetParam();
    Manager& first = Spawn("First", persistent);
    // Held through a Ref because the object is expected to be gone after the frame, and a Ref can
    // still be asked whether its target lives.
    Ref<SceneObject> second(Spawn("Second", persistent).sceneObject());
    Frames(1);

    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(Manager::Instance(), &first);
    // The second instance is turned away before its awake hook, so its destroy hook must not run
    // either.
    EXPECT_EQ(Manager::awakeCount, 1);
    // The twin going away must not unregister the first.
    EXPECT_EQ(Manager::destroyCount, 0);
    const std::string line =
        "Multiple instances of singleton: coretest::Manager instance: First this: Second";
    // A persistent twin is a normal result of loading its scene again, so it goes quietly; a
    // scene-bound one is reported as an error.
    EXPECT_EQ(log().Count(LogType::Error, line), persistent ? 0 : 1);
    EXPECT_EQ(log().Lines(LogType::Error).size(), persistent ? 0u : 1u);
    // The persistent instance has been moved to the world's persistent scene, while the
    // scene-bound one must not be there.
    EXPECT_EQ(first.sceneObject().scene() == world.scenes().persistentScene(), persistent);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SecondInstanceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Persistent" : "SceneBound"; });

struct SceneLoadCase {
    const char* name;
    bool persistent;
    bool originalSurvives;
    int awakeCount;
    int destroyCount;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SceneLoadCase& c, std::ostream* out) {
    *out << c.name;
}

class SceneLoadTest : public SingletonTest, public ::testing::WithParamInterface<SceneLoadCase> {};

TEST_P(SceneLoadTest, ReloadingTheSceneKeepsOrReplacesTheInstance) {
    const SceneLoadCase& c = GetParam();
    // The callback runs on each load, so the second load creates another Manager beside one that
    // survived. It captures c by reference, which is valid because the parameter outlives both
    // loads.
    const int level = world.scenes().Register("Level", [&](Engine::World& w) {
        w.CreateObject("Manager").AddComponent<Manager>(c.persistent);
    });
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    Ref<Manager> original(Manager::Instance());
    ASSERT_TRUE(original.IsLive());

    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    Frames(1);
    EXPECT_EQ(original.IsLive(), c.originalSurvives);
    ASSERT_NE(Manager::Instance(), nullptr);
    EXPECT_EQ(Manager::Instance() == original.get(), c.originalSurvives);
    // Whichever instance wins, exactly one may remain.
    EXPECT_EQ(world.FindObjectsOfType<Manager>().size(), 1u);
    EXPECT_EQ(Manager::awakeCount, c.awakeCount);
    EXPECT_EQ(Manager::destroyCount, c.destroyCount);
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

// Persistent: the original survives and the new twin is dropped before its hooks, giving 1 awake
// and 0 destroys. SceneBound: the original leaves with its scene and the new one takes over,
// giving 2 awakes and 1 destroy.
INSTANTIATE_TEST_SUITE_P(Kinds, SceneLoadTest,
                         ::testing::Values(SceneLoadCase{"Persistent", true, true, 1, 0},
                                           SceneLoadCase{"SceneBound", false, false, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SingletonTest, InstanceBeforeTheEngineCreatedItInitialisesItOnce) {
    Manager* early = nullptr;
    const int level = world.scenes().Register("Level", [&](Engine::World& w) {
        Manager& manager = w.CreateObject("Manager").AddComponent<Manager>();
        // Inside the scene callback the engine has not yet made its create call, so the Instance()
        // call below has to find the component and initialize it early, with a warning.
        EXPECT_FALSE(manager.createHandled());
        early = Manager::Instance();
        EXPECT_EQ(early, &manager);
    });
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(early->createHandled());  // the engine's own call came later
    // Both the early lookup and the engine's later create call reach the component, but the awake
    // hook may run once.
    EXPECT_EQ(Manager::awakeCount, 1);
    EXPECT_EQ(log().Count(LogType::Warning, "Singleton: Awake"), 1);
    EXPECT_TRUE(log().Lines(LogType::Error).empty());

    EXPECT_EQ(Manager::Instance(), early);
    EXPECT_EQ(log().Count(LogType::Warning, "Singleton: Awake"), 1);
}

TEST_F(SingletonTest, CreationAfterDestructionIsLoggedAndIgnored) {
    const int level = world.scenes().Register("Level", [&](Engine::World& w) {
        // Calls OnDestroyed by hand while the scene is still being built, so the engine's create
        // call arrives after it. The component must then log an error and stay unregistered.
        w.CreateObject("Late").AddComponent<Manager>().OnDestroyed();
    });
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    EXPECT_EQ(log().Count(LogType::Error, "Awake/OnDestroy error: Late"), 1);
    EXPECT_EQ(Manager::InstanceDoNotFind(), nullptr);
    EXPECT_EQ(Manager::awakeCount, 0);
}

TEST_F(SingletonTest, RegistrationEndsWithItsWorld) {
    {
        // The inner world ends at the closing brace. Its registration must end with it, or the
        // static lookup would return a pointer to a destroyed component.
        Engine::World inner;
        Manager& manager = inner.CreateObject("Manager").AddComponent<Manager>();
        ASSERT_EQ(Manager::Instance(), &manager);
    }
    EXPECT_EQ(Manager::InstanceDoNotFind(), nullptr);
    EXPECT_EQ(Manager::Instance(), nullptr);
    Manager& here = Spawn("Here");
    EXPECT_EQ(Manager::Instance(), &here);
}

class SimpleSingletonTest : public Testing::WorldTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(SimpleSingletonTest, SecondInstanceRemovesItselfAndTheFirstStays) {
    using Rule = GameKit::SimpleSingleton<coretest::Registry>;
    const bool warn = GetParam();
    auto& first = world.CreateObject("First").AddComponent<coretest::Registry>(warn);
    // The parameter sets whether the duplicate logs a warning; it is removed in both cases.
    Ref<SceneObject> second(
        world.CreateObject("Second").AddComponent<coretest::Registry>(warn).sceneObject());
    Frames(1);

    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(Rule::instance(), &first);
    EXPECT_EQ(log().Count(LogType::Warning, "A singleton can only be instantiated once!"),
              warn ? 1 : 0);

    // Removing the registered instance itself does clear the registration, unlike the removal of
    // the second one above.
    Engine::Destroy(&first.sceneObject());
    Frames(1);
    EXPECT_EQ(Rule::instance(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Warning, SimpleSingletonTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Logged" : "Silent"; });

}  // namespace
