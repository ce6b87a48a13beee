/*
 * Runs a World one Step at a time and compares the exact order in which component handlers are
 * called. Small probe components push lines such as "A:create" into one shared journal; a test
 * drops its setup lines with Take, acts, and takes the journal again to compare. Scene loads and
 * template builders write to the same journal, so their place among the handlers can be checked
 * too. Destroy and LoadScene only queue work that Step finishes at the end of the frame, so checks
 * often come before and after a Step. The transform, event and changed-transform tests at the end
 * compare values directly, without the journal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"
#include "testing/WorldFixture.h"

using namespace Engine;

namespace {

// Lives at namespace scope so that components created by the world can reach it without knowing
// the fixture. It outlasts a single test, so LifecycleTest clears it on construction.
std::vector<std::string> journal;

// Writes every handler call to the journal as "name:handler".
class Recorder : public Component {
public:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnFirstFrame() override { Note("first"); }
    void OnPhysicsStep() override { Note("physics"); }
    void OnFrame() override { Note("frame"); }
    void OnLateFrame() override { Note("late"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroyed() override { Note("destroyed"); }
    void OnQuit() override { Note("quit"); }

private:
    // Name() is read while the handler runs, so it has to work during teardown as well:
    // "VC:destroyed" is written this way.
    void Note(const char* what) { journal.push_back(Name() + ":" + what); }
};

// Only handlers that run once: never on a per-frame list.
class Quiet : public Component {
public:
    void OnCreate() override { journal.push_back(Name() + ":create"); }
};

class LifecycleTest : public Testing::WorldTest {
protected:
    LifecycleTest() { journal.clear(); }
    // Copies the journal and then empties it, so a check sees just the lines written since the
    // previous Take. Calls that ignore the result are there to discard setup lines.
    std::vector<std::string> Take() {
        auto out = journal;
        journal.clear();
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LifecycleTest, CreatedOnActiveObjectRunsCreateAndEnableAtOnceThenFirstFrameBeforeUpdates) {
    auto& a = world.CreateObject("A");
    a.AddComponent<Recorder>();
    EXPECT_EQ(Take(), (Lines{"A:create", "A:enable"}));
    // 0.02 s is enough for one fixed step, so physics runs here, after the first-frame handler and
    // before the frame handlers.
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Lines{"A:first", "A:physics", "A:frame", "A:late"}));
    world.Step(0.01f);  // no fixed step is due yet
    EXPECT_EQ(Take(), (Lines{"A:frame", "A:late"}));
}

// Adding a component to an inactive object runs nothing, not even create. The first activation
// makes up for that with create and enable; later ones give enable alone, and the first-frame
// handler still waits for a Step.
TEST_F(LifecycleTest, InactiveObjectDefersHandlersUntilFirstActivation) {
    auto& a = world.CreateObject("A");
    a.SetActive(false);
    auto& r = a.AddComponent<Recorder>();
    world.Step(0.02f);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(r.createHandled());
    a.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"A:create", "A:enable"}));
    a.SetActive(false);
    a.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"A:disable", "A:enable"}));
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Lines{"A:first", "A:physics", "A:frame", "A:late"}));
}

TEST_F(LifecycleTest, ActivityNestsThroughTheHierarchy) {
    auto& parent = world.CreateObject("P");
    auto& child = world.CreateObject("C", &parent.transform());
    auto& grandchild = world.CreateObject("G", &child.transform());
    parent.AddComponent<Recorder>();
    child.AddComponent<Recorder>();
    grandchild.AddComponent<Recorder>();
    Take();

    // Switching off an object disables its whole active subtree, parent before child. G gets a
    // line although its own flag was not touched.
    child.SetActive(false);
    EXPECT_EQ(Take(), (Lines{"C:disable", "G:disable"}));
    parent.SetActive(false);
    EXPECT_EQ(Take(), (Lines{"P:disable"}));  // the child was already out
    child.SetActive(true);
    EXPECT_TRUE(Take().empty());  // parent still inactive
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"P:enable", "C:enable", "G:enable"}));

    auto& c = *child.GetComponent<Recorder>();
    // Disabling a component is narrower than deactivating its object: G below stays enabled. C's
    // recorder then stays silent while P goes off and on, because its own flag keeps it out, and
    // it returns only when that flag is set again.
    c.SetEnabled(false);
    EXPECT_EQ(Take(), (Lines{"C:disable"}));
    parent.SetActive(false);
    EXPECT_EQ(Take(), (Lines{"P:disable", "G:disable"}));
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Lines{"P:enable", "G:enable"}));
    c.SetEnabled(true);
    EXPECT_EQ(Take(), (Lines{"C:enable"}));
}

// Activity follows the new parent at once: moving under an inactive object disables A without
// changing its own flag, so moving back to the root enables it again.
TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectDisables) {
    auto& off = world.CreateObject("Off");
    off.SetActive(false);
    auto& a = world.CreateObject("A");
    a.AddComponent<Recorder>();
    Take();
    a.transform().SetParent(&off.transform());
    EXPECT_EQ(Take(), (Lines{"A:disable"}));
    a.transform().SetParent(nullptr);
    EXPECT_EQ(Take(), (Lines{"A:enable"}));
}

// Disabled before its first Step, the component gets neither the first-frame handler nor the
// per-frame ones. The first-frame call is postponed, not lost: it comes in the first Step after
// enabling.
TEST_F(LifecycleTest, FirstFrameHandlerWaitsWhileDisabled) {
    auto& a = world.CreateObject("A");
    auto& r = a.AddComponent<Recorder>();
    r.SetEnabled(false);
    Take();
    Frames(2);
    EXPECT_TRUE(Take().empty());
    r.SetEnabled(true);
    Take();
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Lines{"A:first", "A:physics", "A:frame", "A:late"}));
}

class DestroyOtherInFrame : public Component {
public:
    Ref<SceneObject> target;
    bool destroyed = false;
    void OnFrame() override {
        // The target is empty during the warm-up frame, so its truth value is tested before use;
        // it is also false once the object is gone.
        if (!destroyed && target) {
            Engine::Destroy(target.get());
            destroyed = true;
            journal.push_back(std::string("target live after Destroy: ") +
                              (target.IsLive() ? "yes" : "no"));
        }
    }
};

TEST_F(LifecycleTest, DestroyDuringFrameRunsHandlersAtEndOfFrameChildrenFirst) {
    auto& victim = world.CreateObject("V");
    auto& child = world.CreateObject("VC", &victim.transform());
    victim.AddComponent<Recorder>();
    child.AddComponent<Recorder>();
    Ref<SceneObject> victimRef(victim);
    Ref<Recorder> childRecorder(child.GetComponent<Recorder>());
    auto& killer = world.CreateObject("K").AddComponent<DestroyOtherInFrame>();
    // Gets the first-frame handlers out of the way, so the journal below holds one ordinary frame.
    // The target is set afterwards, or V would be destroyed already in this frame.
    Frames(1);
    killer.target = victimRef;
    Take();
    world.Step(0.02f);
    const auto lines = Take();
    // K has no first-frame handler, so it reached the frame list first. The doomed objects
    // still run this frame's handlers; destruction waits for the end of the frame.
    const Lines expected{"V:physics", "VC:physics", "target live after Destroy: yes",
                         "V:frame",   "VC:frame",   "V:late",
                         "VC:late",   "VC:disable", "VC:destroyed",
                         "V:disable", "V:destroyed"};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(victimRef.IsLive());
    EXPECT_FALSE(childRecorder.IsLive());
    // A dead reference keeps its id, which lets ToString still tell which object it meant.
    EXPECT_NE(victimRef.id(), 0u);
    EXPECT_EQ(ToString(victimRef), "(destroyed #" + std::to_string(victimRef.id()) + ")");
    world.Step(0.02f);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyImmediateAndDeadReferencesAreSafe) {
    auto& a = world.CreateObject("A");
    auto& r = a.AddComponent<Recorder>();
    Ref<SceneObject> objectRef(a);
    Ref<Recorder> componentRef(r);
    Ref<Component> baseRef = componentRef;
    const auto id = componentRef.id();
    Take();
    // Unlike Destroy, this runs disable and destroyed before it returns, with no Step needed. From
    // here on `a` and `r` dangle, and only the Ref objects may be used.
    world.DestroyImmediate(a);
    EXPECT_EQ(Take(), (Lines{"A:disable", "A:destroyed"}));
    EXPECT_FALSE(objectRef);
    EXPECT_EQ(componentRef.get(), nullptr);
    // References compare and hash by id, not by the object's address. Equality and hash therefore
    // hold after the object has died and across Ref<Recorder> and Ref<Component>, so a Ref used as
    // a hash key can still be found.
    EXPECT_TRUE(baseRef == componentRef);
    EXPECT_EQ(baseRef.id(), id);
    EXPECT_EQ(std::hash<Ref<Component>>{}(baseRef), std::hash<InstanceId>{}(id));
    EXPECT_FALSE(RefCast<Recorder>(baseRef).IsLive());
    // A new object never reuses the id.
    auto& b = world.CreateObject("B");
    EXPECT_GT(b.GetInstanceId(), id);
}

TEST_F(LifecycleTest, DestroyingAComponentAloneKeepsTheObject) {
    auto& a = world.CreateObject("A");
    auto& r = a.AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    Take();
    // Destroying a component is deferred like destroying an object: it still gets its first-frame
    // handler and a full frame, and only then disable and destroyed.
    world.Destroy(r);
    EXPECT_TRUE(ref.IsLive());
    world.Step(0.02f);
    EXPECT_EQ(Take(),
              (Lines{"A:first", "A:physics", "A:frame", "A:late", "A:disable", "A:destroyed"}));
    EXPECT_FALSE(ref.IsLive());
    EXPECT_EQ(a.GetComponent<Recorder>(), nullptr);
    EXPECT_NE(a.GetComponent<Transform>(), nullptr);
}

TEST_F(LifecycleTest, IdleComponentsStayOffTheFrameLists) {
    for (int i = 0; i < 50; ++i) {
        world.CreateObject("Q").AddComponent<Quiet>();
    }
    world.CreateObject("A").AddComponent<Recorder>();
    // The 50 Quiet components add nothing to the count; otherwise the size after the Step would be
    // 51 instead of 1.
    EXPECT_EQ(world.frameListSize(), 0u);  // waits for its first frame
    world.Step(0.02f);
    EXPECT_EQ(world.frameListSize(), 1u);
}

class QuitProbe : public Component {
public:
    void OnQuit() override { journal.push_back(Name() + ":quit"); }
    void OnDestroyed() override { journal.push_back(Name() + ":destroyed"); }
};

TEST_F(LifecycleTest, QuitRunsEveryQuitHandlerBeforeAnyDestruction) {
    auto& a = world.CreateObject("A");
    a.AddComponent<QuitProbe>();
    auto& b = world.CreateObject("B");
    b.AddComponent<QuitProbe>();
    // Persistence protects B from scene loads, not from Quit: it gets both handlers and is
    // destroyed like A.
    world.DontDestroyOnLoad(b);
    Take();
    world.Quit();
    const auto lines = Take();
    // Stops the test here if lines are missing, since the indexing below would read past the end.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A:quit");
    EXPECT_EQ(lines[1], "B:quit");
    EXPECT_EQ(lines[2], "A:destroyed");
    EXPECT_EQ(lines[3], "B:destroyed");
    EXPECT_EQ(world.objectCount(), 0u);
}

// --- scenes ---

class SceneProbe : public Component {
public:
    // No per-frame handlers are overridden, so Steps add no frame lines and the scene tests can
    // compare short journals.
    void OnCreate() override { journal.push_back(Name() + ":create"); }
    void OnEnable() override { journal.push_back(Name() + ":enable"); }
    void OnFirstFrame() override { journal.push_back(Name() + ":first"); }
    void OnDestroyed() override { journal.push_back(Name() + ":destroyed"); }
};

class FindsSibling : public Component {
public:
    bool sawSibling = false;
    // Runs during creation, so it finds the sibling only if the whole scene was built before any
    // create handler ran.
    void OnCreate() override { sawSibling = world().Find("Second") != nullptr; }
};

// Registers two scenes and adds a "loaded" line to the journal, which places the sceneLoaded event
// among the handlers. The builders only run when a scene is loaded.
class SceneTest : public LifecycleTest {
protected:
    SceneTest() {
        first = world.scenes().Register(
            "First", [](World& w) { w.CreateObject("F1").AddComponent<SceneProbe>(); });
        second = world.scenes().Register("Second", [](World& w) {
            w.CreateObject("S1").AddComponent<SceneProbe>();
            w.CreateObject("Second");
        });
        world.scenes().sceneLoaded.Add([](Scene s) { journal.push_back("loaded " + s.name()); });
    }
    // The -1 is set before the constructor body runs, so it is replaced by the index that Register
    // returns.
    int first = -1;
    int second = -1;
};

TEST_F(SceneTest, LoadReplacesScenesButKeepsPersistentObjects) {
    world.scenes().LoadSceneImmediate(first);
    auto& keeper = world.CreateObject("Keeper");
    keeper.AddComponent<SceneProbe>();
    ASSERT_TRUE(world.DontDestroyOnLoad(keeper));
    world.Step(0.02f);
    Take();

    ASSERT_TRUE(world.scenes().LoadScene("Second"));
    EXPECT_TRUE(Take().empty());  // completes at the end of the frame
    // The old scene is destroyed first, then the new objects are created and enabled, and
    // sceneLoaded comes last. S1's first-frame handler waits for the next Step, as the load
    // happened at the end of this one. No "Keeper:destroyed" line appears.
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Lines{"F1:destroyed", "S1:create", "S1:enable", "loaded Second"}));
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Lines{"S1:first"}));
    EXPECT_EQ(world.scenes().activeScene().buildIndex(), second);
    EXPECT_NE(world.Find("Keeper"), nullptr);
    EXPECT_EQ(world.Find("F1"), nullptr);
    EXPECT_EQ(keeper.scene(), world.scenes().persistentScene());
}

TEST_F(SceneTest, BuilderObjectsSeeEachOtherInTheirCreationHandlers) {
    // "Second" is an object name here, unrelated to the scene of that name. Finder is built before
    // it, so creation handlers run inside AddComponent would miss it; loading holds them back
    // until the builder has returned.
    int index = world.scenes().Register("Third", [](World& w) {
        w.CreateObject("Finder").AddComponent<FindsSibling>();
        w.CreateObject("Second");
    });
    world.scenes().LoadSceneImmediate(index);
    auto* finder = world.FindObjectOfType<FindsSibling>();
    ASSERT_NE(finder, nullptr);
    EXPECT_TRUE(finder->sawSibling);
}

TEST_F(SceneTest, DontDestroyOnLoadRefusesChildren) {
    auto& parent = world.CreateObject("P");
    auto& child = world.CreateObject("C", &parent.transform());
    EXPECT_FALSE(world.DontDestroyOnLoad(child));
    EXPECT_TRUE(log().ContainsSubstring(LogType::Warning, "root scene objects"));
}

// Both overloads refuse in the same way: they return false and log an error that names the index
// or the name asked for.
TEST_F(SceneTest, UnknownSceneIsRefusedWithAnErrorLine) {
    EXPECT_FALSE(world.scenes().LoadScene(42));
    EXPECT_FALSE(world.scenes().LoadScene("Nowhere"));
    EXPECT_TRUE(log().Contains(LogType::Error, "LoadScene: no scene with build index 42"));
    EXPECT_TRUE(log().Contains(LogType::Error, "LoadScene: no scene named 'Nowhere'"));
}

TEST_F(SceneTest, AsyncLoadReportsProgressAndWaitsForActivation) {
    world.scenes().LoadSceneImmediate(first);
    Take();
    auto load = world.scenes().LoadSceneAsync(second);
    ASSERT_TRUE(load);
    // Keeps the finished load from replacing the running scene. Progress climbs without falling
    // back and stops at 0.9, with F1 still present; after activation is allowed, a single Step
    // brings it to 1, fires completed and swaps the scenes.
    load->SetAllowSceneActivation(false);
    bool completed = false;
    load->completed.Add([&] { completed = true; });
    float last = 0;
    for (int i = 0; i < 10; ++i) {
        world.Step(0.02f);
        EXPECT_GE(load->progress(), last);
        last = load->progress();
    }
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_NE(world.Find("F1"), nullptr);
    load->SetAllowSceneActivation(true);
    world.Step(0.02f);
    EXPECT_TRUE(load->isDone());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(load->progress(), 1.f);
    EXPECT_EQ(world.Find("F1"), nullptr);
    EXPECT_NE(world.Find("S1"), nullptr);
}

TEST_F(SceneTest, CanceledAsyncLoadReplacesNothing) {
    world.scenes().LoadSceneImmediate(first);
    auto load = world.scenes().LoadSceneAsync(second);
    world.Step(0.02f);
    // Cancelling is an end state apart from completion: isDone stays false, the old scene remains,
    // and isLoading goes back to false.
    load->Cancel();
    Frames(10);
    EXPECT_TRUE(load->isCanceled());
    EXPECT_FALSE(load->isDone());
    EXPECT_NE(world.Find("F1"), nullptr);
    EXPECT_FALSE(world.scenes().isLoading());
}

// --- templates ---

class TemplateTest : public LifecycleTest {};

TEST_F(TemplateTest, InstantiateRunsHandlersAfterTheBuilderAtThePose) {
    // SceneProbe is added before "built" is written, yet its create line comes after it:
    // Instantiate holds handlers back until the builder is done. They then run object by object,
    // the root before the wheel.
    world.templates().Register("Car", [](SceneObject& root) {
        root.AddComponent<SceneProbe>();
        journal.push_back("built");
        auto& wheel = root.world().CreateObject("Wheel", &root.transform());
        wheel.transform().SetLocalPosition({1, 0, 0});
        wheel.AddComponent<SceneProbe>();
    });
    auto* car = world.templates().Instantiate("Car", {0, 0, 5}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(Take(), (Lines{"built", "Car:create", "Car:enable", "Wheel:create", "Wheel:enable"}));
    Transform* wheel = car->transform().Find("Wheel");
    ASSERT_NE(wheel, nullptr);
    // A yaw of 90 degrees turns the wheel's local (1, 0, 0) into (0, 0, -1); added to the car's
    // (0, 0, 5) this gives (0, 0, 4).
    EXPECT_TRUE(Vector3::Approximately(wheel->position(), {0, 0, 4}));
}

TEST_F(TemplateTest, PrototypeNeverRunsHandlersAndIsNotFound) {
    world.templates().Register("Car", [](SceneObject& root) { root.AddComponent<SceneProbe>(); });
    SceneObject* proto = world.templates().Prototype("Car");
    ASSERT_NE(proto, nullptr);
    // The prototype is built once and kept, so asking again returns the same object.
    EXPECT_EQ(world.templates().Prototype("Car"), proto);
    Frames(2);
    EXPECT_TRUE(Take().empty());
    EXPECT_NE(proto->GetComponent<SceneProbe>(), nullptr);
    // The prototype does carry a SceneProbe, but searches skip it, so game code cannot mistake it
    // for a live instance.
    EXPECT_EQ(world.FindObjectOfType<SceneProbe>(), nullptr);
    EXPECT_EQ(world.templates().Instantiate("Nope"), nullptr);
    EXPECT_TRUE(log().Contains(LogType::Error, "Instantiate: no template named 'Nope'"));
}

// --- transforms ---

TEST(TransformTest, ReparentingKeepsTheWorldPose) {
    World world;
    auto& parent = world.CreateObject("P");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetRotation(Quaternion::Euler(0, 90, 0));
    parent.transform().SetLocalScale({2, 2, 2});
    auto& child = world.CreateObject("C");
    child.transform().SetPosition({10, 0, 4});
    child.transform().SetParent(&parent.transform());
    EXPECT_TRUE(Vector3::Approximately(child.transform().position(), {10, 0, 4}));
    // The offset from the parent is (0, 0, 4). Undoing the 90 degree yaw gives (-4, 0, 0), and
    // dividing by the scale of 2 gives (-2, 0, 0). The child's local scale has to become 0.5 for
    // its world scale to stay at 1.
    EXPECT_TRUE(Vector3::Approximately(child.transform().localPosition(), {-2, 0, 0}));
    EXPECT_TRUE(Vector3::Approximately(child.transform().lossyScale(), {1, 1, 1}));
    parent.transform().SetPosition({0, 0, 0});
    EXPECT_TRUE(Vector3::Approximately(child.transform().position(), {0, 0, 4}));
    EXPECT_TRUE(Vector3::Approximately(parent.transform().forward(), {1, 0, 0}));

    // The stamp belongs to the world pose: moving the parent must change the child's stamp
    // although the child's local values stay the same.
    const auto stamp = child.transform().changeStamp();
    parent.transform().SetLocalPosition({1, 1, 1});
    EXPECT_NE(child.transform().changeStamp(), stamp);

    child.transform().SetParent(&parent.transform(), false);  // same parent: nothing
    parent.transform().SetParent(&child.transform());         // a cycle: refused
    EXPECT_EQ(parent.transform().parent(), nullptr);
}

}  // namespace

namespace {

struct EventOwner {
    Engine::Event<> changed;
};

TEST(EventTest, HandlersMayRemoveHandlersOrDestroyTheOwnerDuringInvoke) {
    auto owner = std::make_unique<EventOwner>();
    int calls = 0;
    // Declared before the first handler, which captures it by reference; the real token is stored
    // before Invoke reads it.
    Engine::Event<>::Token second = 0;
    owner->changed.Add([&] {
        ++calls;
        owner->changed.Remove(second);
        owner->changed.Add([&] { calls += 100; });  // first runs on the next invoke
    });
    second = owner->changed.Add([&] { calls += 10; });
    // The first handler removes the second before its turn, so the 10 is not added, and the
    // handler added during the walk does not run yet: calls is 1.
    owner->changed.Invoke();
    EXPECT_EQ(calls, 1);
    // Counts 1 more, then the handler added last time adds 100, making 102. The one added during
    // this walk waits again, and removing the same token twice does no harm.
    owner->changed.Invoke();
    EXPECT_EQ(calls, 102);

    auto doomed = std::make_unique<EventOwner>();
    int after = 0;
    // Destroys the event, and with it this very handler, in the middle of the walk. The second
    // handler must not run afterwards, so `after` stays 0.
    doomed->changed.Add([&] { doomed.reset(); });
    doomed->changed.Add([&] { ++after; });
    doomed->changed.Invoke();  // must not touch the destroyed event (ASan)
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(after, 0);
}

}  // namespace

namespace {

TEST(ChangedTransformsTest, ListsEachMovedTransformOnceWithItsSubtreeUntilCleared) {
    Engine::World world;
    auto& parent = world.CreateObject("P");
    auto& child = world.CreateObject("C", &parent.transform());
    auto& still = world.CreateObject("S");
    world.Step(0.02f);  // unclaimed: cleared at the end of every frame
    EXPECT_TRUE(world.changedTransforms().empty());

    // After claiming, Step no longer empties the list; the claimer has to call
    // ClearChangedTransforms itself or entries stay from frame to frame.
    world.ClaimChangedTransforms();
    parent.transform().SetPosition({1, 0, 0});
    parent.transform().SetPosition({2, 0, 0});
    std::vector<Engine::InstanceId> ids;
    for (const auto& t : world.changedTransforms()) {
        ids.push_back(t.id());
    }
    // Two moves of the parent give one entry. The child follows it because its world pose changed
    // too, and S, which did not move, is absent.
    EXPECT_EQ(ids, (std::vector<Engine::InstanceId>{parent.transform().GetInstanceId(),
                                                    child.transform().GetInstanceId()}));
    world.Step(0.02f);  // claimed: the claimer clears
    EXPECT_EQ(world.changedTransforms().size(), 2u);
    world.DestroyImmediate(parent);
    // Destroying an object leaves its entry in the list as a dead reference, so whoever walks the
    // list must check IsLive first.
    EXPECT_FALSE(world.changedTransforms()[0].IsLive());
    world.ClearChangedTransforms();
    // A change of scale counts as a change as well, not just a move.
    still.transform().SetLocalScale({2, 2, 2});
    ASSERT_EQ(world.changedTransforms().size(), 1u);
    EXPECT_EQ(world.changedTransforms()[0].get(), &still.transform());
}

}  // namespace
