/*
 * Checks the small GameKit helpers one by one, with the stress on missing, empty and out-of-range
 * input. Helpers that need no engine state run as plain tests, often over a table of cases whose
 * fields hold the input and the expected answers. The others use EngineUtilsTest, which gives them
 * a world, frames to step through and a log to inspect. Tests that change the development flag or
 * the static batcher set them back before they end, since both live outside the world.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ArrayUtils.h"
#include "core/CollisionUtils.h"
#include "core/DevelopmentBuildOnly.h"
#include "core/DontDestroySceneObject.h"
#include "core/HashUtils.h"
#include "core/MeshUtils.h"
#include "core/RoutineUtils.h"
#include "core/SceneObjectUtils.h"
#include "core/SceneUtils.h"
#include "core/StringUtils.h"
#include "core/TimeUtils.h"
#include "core/VerifyUtils.h"
#include "engine/Application.h"
#include "engine/StaticBatching.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;
using Engine::Ref;
using Engine::SceneObject;

// ---- Containers -------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    // Null stands for a missing list, which must answer just like an empty one.
    const std::vector<std::string>* items;
    int index;
    bool empty;
    int length;
    bool valid;
    // Expected result of TryGet; for an invalid index that is a default-constructed element.
    std::string element;
};

TEST(ListUtilsTest, MissingEmptyAndOutOfRangeGiveNeutralAnswers) {
    const std::vector<std::string> three{"a", "b", "c"};
    const std::vector<std::string> none;
    const ListCase cases[] = {
        {"missing", nullptr, 0, true, 0, false, ""},
        {"empty", &none, 0, true, 0, false, ""},
        {"first", &three, 0, false, 3, true, "a"},
        {"last", &three, 2, false, 3, true, "c"},
        {"one past the end", &three, 3, false, 3, false, ""},
        {"negative", &three, -1, false, 3, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameKit::ListUtils::IsEmpty(c.items), c.empty) << c.name;
        EXPECT_EQ(GameKit::ListUtils::GetLength(c.items), c.length) << c.name;
        EXPECT_EQ(GameKit::ListUtils::IsValidIndex(c.items, c.index), c.valid) << c.name;
        EXPECT_EQ(GameKit::ListUtils::TryGet(c.items, c.index), c.element) << c.name;
        // Both helper classes must agree, so they share the expected value.
        EXPECT_EQ(GameKit::ArrayUtils::TryGet(c.items, c.index), c.element) << c.name;
    }
}

TEST(ArrayUtilsTest, PointerElementsDefaultToNullAndFixedArraysWork) {
    int a = 1;
    int b = 2;
    const std::vector<int*> pointers{&a, &b};
    EXPECT_EQ(GameKit::ArrayUtils::TryGet(&pointers, 1), &b);
    // Index 2 is one past the end. With pointer elements, a null result can mean a bad index or a
    // stored null, so callers who care must ask IsValidIndex.
    EXPECT_EQ(GameKit::ArrayUtils::TryGet(&pointers, 2), nullptr);

    const std::array<int, 3> fixed{7, 8, 9};
    // The length comes from the array type here, and valid indexes run from 0 to 2.
    EXPECT_EQ(GameKit::ArrayUtils::GetLength(&fixed), 3);
    EXPECT_EQ(GameKit::ArrayUtils::TryGet(&fixed, 2), 9);
    EXPECT_FALSE(GameKit::ArrayUtils::IsValidIndex(&fixed, 3));
}

TEST(AlgoUtilsTest, SwapExchangesValues) {
    std::string lhs = "left";
    std::string rhs = "right";
    GameKit::AlgoUtils::Swap(lhs, rhs);
    EXPECT_EQ(lhs, "right");
    EXPECT_EQ(rhs, "left");
}

// ---- Hashing and strings ----------------------------------------------------------------------

TEST(HashUtilsTest, CombineMultipliesBy33AndXorsWithWrapAround) {
    struct Case {
        int h1, h2, expected;
    };
    // The result is h1 * 33 ^ h2 in 32 bits. For -1 and 1: -1 * 33 = -33, and flipping the lowest
    // bit gives -34. For INT_MIN the product wraps back to INT_MIN, and the xor with 5 then sets
    // two low bits.
    const Case cases[] = {
        {5381, 0, 177573},
        {-1, 1, -34},
        {INT_MAX, 0, 2147483615},  // wraps past 2^32
        {INT_MIN, 5, 5 - INT_MAX - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameKit::HashUtils::Combine(c.h1, c.h2), c.expected) << c.h1 << ", " << c.h2;
    }
    using GameKit::HashUtils::Combine;
    // Chaining depends on order. From a seed of 5381: 5381 * 33 ^ 1 = 177572, then 177572 * 33 =
    // 5859876, and ^ 2 gives 5859878. Changing Seed changes every hash built from it.
    EXPECT_EQ(Combine(Combine(GameKit::HashUtils::Seed, 1), 2), 5859878);
    // Stops the build if Combine can no longer be evaluated at compile time.
    static_assert(Combine(5381, 0) == 177573);
}

TEST(StringUtilsTest, ToStringSafeNamesMissingAndEmptyStrings) {
    const std::string empty;
    const std::string word = "Tile";
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(nullptr), "(null)");
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(&empty), "(null)");
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(&word), "Tile");
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(std::optional<std::string>()), "(null)");
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(std::optional<std::string>("")), "(null)");
    // A blank is content and stays; only missing and empty strings are replaced.
    EXPECT_EQ(GameKit::StringUtils::ToStringSafe(std::optional<std::string>(" ")), " ");
}

TEST(CollisionUtilsTest, ContainsLayerTestsTheLayerBitModulo32) {
    struct Case {
        std::uint32_t mask;
        int layer;
        bool expected;
    };
    // The layer is reduced to its low five bits before the shift: 35 becomes 3 and matches the
    // mask 1 << 3, and -1 becomes 31 and matches the top bit.
    const Case cases[] = {
        {1u << 3, 3, true},      {1u << 3, 4, false},     {1u << 3, 35, true},
        {0x80000000u, 31, true}, {0x80000000u, -1, true}, {0u, 0, false},
        {0xFFFFFFFFu, 17, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameKit::CollisionUtils::ContainsLayer(c.mask, c.layer), c.expected)
            << std::hex << c.mask << " layer " << std::dec << c.layer;
    }
}

// ---- Engine-facing utilities ------------------------------------------------------------------

class EngineUtilsTest : public Testing::WorldTest {};

TEST_F(EngineUtilsTest, ElapsedTimeComparesGameTimeSinceTheStart) {
    // Steps of 0.25 are exact in binary, so the times below can be compared for equality without a
    // tolerance.
    Frames(2, 0.25f);
    const std::optional<float> start = Engine::Time::time();
    ASSERT_EQ(*start, 0.5f);
    Frames(2, 0.25f);
    ASSERT_EQ(Engine::Time::time(), 1.0f);

    struct Case {
        std::optional<float> start;
        float maxDuration;
        bool lequal;
        bool less;
    };
    // The clock stands at 1.0 and the start at 0.5, so 0.5 has elapsed. Against 0.5 only the "less
    // or equal" form holds, against 0.75 both do, against 0.25 neither. Without a start time both
    // answer false, however long the limit.
    const Case cases[] = {
        {start, 0.5f, true, false},  // exactly maxDuration ago
        {start, 0.75f, true, true},
        {start, 0.25f, false, false},
        {std::nullopt, 100.f, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameKit::TimeUtils::IsElapsedTimeLEqual(c.start, c.maxDuration), c.lequal)
            << c.maxDuration;
        EXPECT_EQ(GameKit::TimeUtils::IsElapsedTimeLess(c.start, c.maxDuration), c.less)
            << c.maxDuration;
    }
}

// A bare component, needed only because routines are started on one.
class Host : public Engine::Component {};

// Counts once before its first wait, so StartRoutine itself already makes the count 1 and n
// further frames make it n + 1.
Engine::Routine CountFrames(int* frames) {
    for (;;) {
        ++*frames;
        co_await Engine::WaitFrame{};
    }
}

Engine::Routine WaitThenStamp(std::function<bool()> predicate, std::int64_t* resumedAt) {
    // WaitUntilFunc returns an empty optional when there is nothing to wait for. Awaiting only a
    // filled one lets the routine carry on in the same frame.
    if (auto wait = GameKit::RoutineUtils::WaitUntilFunc(std::move(predicate))) {
        co_await *wait;
    }
    *resumedAt = Engine::Time::frameCount();
}

TEST_F(EngineUtilsTest, StopEndsTheRoutineAndClearsItsHandle) {
    Host& host = world.CreateObject("Host").AddComponent<Host>();
    int frames = 0;
    Engine::RoutineHandle handle = host.StartRoutine(CountFrames(&frames));
    Frames(2);
    // One count at the start plus two frames.
    ASSERT_EQ(frames, 3);

    // Takes the caller's handle and clears it, so a second Stop with the same handle finds nothing
    // to do.
    GameKit::RoutineUtils::Stop(&host, handle);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(handle.lock(), nullptr);
    Frames(2);
    EXPECT_EQ(frames, 3);

    GameKit::RoutineUtils::Stop(&host, handle);  // already clear: nothing to do
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

TEST_F(EngineUtilsTest, StopWithoutComponentLogsAndKeepsTheRoutine) {
    Host& host = world.CreateObject("Host").AddComponent<Host>();
    int frames = 0;
    Engine::RoutineHandle handle = host.StartRoutine(CountFrames(&frames));
    // Without a component the routine cannot be stopped, so the handle must stay valid for a later
    // attempt; the count then rises from 1 to 2 in the next frame.
    GameKit::RoutineUtils::Stop(nullptr, handle);
    EXPECT_EQ(log().Count(LogType::Error, "RoutineUtils.Stop: component is missing"), 1);
    EXPECT_TRUE(handle.IsRunning());
    Frames(1);
    EXPECT_EQ(frames, 2);
}

TEST_F(EngineUtilsTest, WaitUntilFuncSkipsTheWaitWhenThePredicateAlreadyHolds) {
    Host& host = world.CreateObject("Host").AddComponent<Host>();
    // Moves the frame count to 1, so the stamp shows the frame in which the routine was started.
    Frames(1);
    std::int64_t resumedAt = -1;
    host.StartRoutine(WaitThenStamp([] { return true; }, &resumedAt));
    EXPECT_EQ(resumedAt, 1);  // went on at once, in this frame
    // A missing predicate also means no wait.
    EXPECT_FALSE(GameKit::RoutineUtils::WaitUntilFunc(nullptr).has_value());
}

TEST_F(EngineUtilsTest, WaitUntilFuncResumesOnTheFirstFrameThePredicateHolds) {
    Host& host = world.CreateObject("Host").AddComponent<Host>();
    bool ready = false;
    std::int64_t resumedAt = -1;
    // The predicate holds a reference to the local flag, which must therefore outlive the wait.
    host.StartRoutine(WaitThenStamp([&ready] { return ready; }, &resumedAt));
    Frames(3);
    EXPECT_EQ(resumedAt, -1);
    ready = true;
    // Frames 1 to 3 saw false. Frame 4 is the first to see true and writes the stamp; the extra
    // frame shows that it stays 4.
    Frames(2);
    EXPECT_EQ(resumedAt, 4);
}

TEST_F(EngineUtilsTest, DontDestroyOnLoadSafeDetachesChildrenAndKeepsThemAcrossLoads) {
    // The scene's builder is empty, so what is live after the load is what survived it.
    const int level = world.scenes().Register("Level", [](Engine::World&) {});
    auto& parent = world.CreateObject("Parent");
    auto& child = world.CreateObject("Child", &parent.transform());
    auto& root = world.CreateObject("Root");
    // The child is moved out of its parent first, because the parent goes away with the old scene.
    GameKit::SceneObjectUtils::DontDestroyOnLoadSafe(&child);
    GameKit::SceneObjectUtils::DontDestroyOnLoadSafe(&root);
    EXPECT_EQ(child.transform().parent(), nullptr);
    EXPECT_EQ(parent.transform().childCount(), 0);

    // Taken before the load, as the plain reference to the parent is no longer usable afterwards.
    Ref<SceneObject> parentRef(parent), childRef(child), rootRef(root);
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    EXPECT_FALSE(parentRef.IsLive());
    EXPECT_TRUE(childRef.IsLive());
    EXPECT_TRUE(rootRef.IsLive());
    EXPECT_TRUE(log().Entries().empty());  // the engine never had to refuse a child

    GameKit::SceneObjectUtils::DontDestroyOnLoadSafe(nullptr);
    EXPECT_EQ(log().Count(LogType::Error, "DontDestroyOnLoadSafe: scene object is missing"), 1);
}

TEST_F(EngineUtilsTest, DontDestroySceneObjectKeepsItsObjectAcrossLoads) {
    const int level = world.scenes().Register("Level", [](Engine::World&) {});
    auto& parent = world.CreateObject("Parent");
    auto& kept = world.CreateObject("Kept", &parent.transform());
    kept.AddComponent<GameKit::DontDestroySceneObject>();
    Ref<SceneObject> keptRef(kept);
    // No frame runs between adding the component and this load, so its effect may not depend on
    // one.
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(level));
    EXPECT_TRUE(keptRef.IsLive());
    EXPECT_EQ(kept.scene(), world.scenes().persistentScene());
}

TEST_F(EngineUtilsTest, DevelopmentBuildOnlyRemovesItsObjectInReleaseBuilds) {
    // The flag is shared by the whole process, so the old value is kept for the end of the test.
    const bool previous = Engine::Application::IsDevelopmentBuild();
    for (const bool development : {true, false}) {
        Engine::Application::SetDevelopmentBuild(development);
        // A Ref can be asked whether its object still exists; in the release pass the object is
        // gone after the frame.
        Ref<SceneObject> debug(world.CreateObject("Debug"));
        debug->AddComponent<GameKit::DevelopmentBuildOnly>();
        Frames(1);
        EXPECT_EQ(debug.IsLive(), development) << development;
    }
    Engine::Application::SetDevelopmentBuild(previous);
}

TEST_F(EngineUtilsTest, SceneIndexIsValidWithinTheBuildList) {
    world.scenes().Register("Menu", [](Engine::World&) {});
    world.scenes().Register("Arena", [](Engine::World&) {});
    // Two registered scenes make 0 and 1 valid, with -1 and 2 just outside.
    const std::pair<int, bool> cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
    for (const auto& [index, valid] : cases) {
        EXPECT_EQ(GameKit::SceneUtils::IsValid(index), valid) << index;
    }
}

TEST_F(EngineUtilsTest, StaticBatchHandsTheTransformsObjectToTheBatcher) {
    std::vector<const SceneObject*> batched;
    Engine::SetStaticBatcher([&batched](SceneObject& root) { batched.push_back(&root); });
    auto& level = world.CreateObject("Level");
    GameKit::MeshUtils::StaticBatch(&level.transform());
    // A null transform never reaches the batcher, hence the single entry below.
    GameKit::MeshUtils::StaticBatch(nullptr);
    // The callback refers to the local vector, so it must be removed before the test returns.
    Engine::SetStaticBatcher(nullptr);
    ASSERT_EQ(batched.size(), 1u);
    EXPECT_EQ(batched[0], &level);
}

TEST_F(EngineUtilsTest, NotNullLogsOnlyForAMissingOrDeadReference) {
    const bool previous = Engine::Application::IsDevelopmentBuild();
    Engine::Application::SetDevelopmentBuild(true);
    auto& owner = world.CreateObject("Owner");
    auto& target = world.CreateObject("Camera");
    Ref<SceneObject> targetRef(target);

    EXPECT_TRUE(GameKit::VerifyUtils::NotNull("camera", &target, &owner));
    EXPECT_TRUE(GameKit::VerifyUtils::NotNull("camera", targetRef, &owner));
    EXPECT_TRUE(log().Entries().empty());

    EXPECT_FALSE(GameKit::VerifyUtils::NotNull("camera", nullptr, &owner));
    world.DestroyImmediate(target);
    // The Ref was set once, but its object has been destroyed, which counts as missing just like
    // null.
    EXPECT_FALSE(GameKit::VerifyUtils::NotNull("camera", targetRef, &owner));
    // One error for the null pointer and one for the dead reference. The text carries the label
    // passed in, "camera", not the object's name.
    EXPECT_EQ(log().Count(LogType::Error, "Engine::SceneObject: NotNull failed: camera"), 2);
    Engine::Application::SetDevelopmentBuild(previous);
}

}  // namespace
