/*
 * Owns the scenes, objects and systems and drives them through each frame. Sync compares a
 * component's flags with its object's active state and runs OnCreate, OnEnable or OnDisable to
 * match, then puts it in the first-frame queue or the per-frame lists that Step runs. Destroy
 * queues an object for fixed points in Step, while DestroyImmediate tears it down at once.
 * Handlers may create, switch or destroy objects at nearly any point, so the walks copy what they
 * visit into Refs and test them again after a call.
 */
#include "engine/World.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "RoutineScheduler.h"
#include "SceneData.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Transform.h"

namespace Engine {

namespace {
// The constructor saves the earlier value in previous_ and the destructor puts it back, so nested
// worlds must end in reverse order of their creation.
World* currentWorld = nullptr;

// Indexes lists_, listHoles_, iterating_ and each component's listIndex_. kListBits must keep the
// same order.
enum ListIndex { kPhysicsList = 0, kFrameList = 1, kLateList = 2 };

// Lists for the walks that run for every object built or switched on (ten thousand times for an
// arena), kept between calls instead of allocated each time. They nest: a handler may build or
// switch on objects while a walk is under way, and then gets a list of its own.
template <class T>
class ScratchLists {
public:
    // Borrows one list for the length of a scope. Copying is disabled because a second destructor
    // would give back a list that isn't its own.
    class Lease {
    public:
        explicit Lease(ScratchLists& owner) : owner_(owner), list_(owner.Take()) {}
        ~Lease() { owner_.Give(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::vector<T>& list() { return list_; }

    private:
        ScratchLists& owner_;
        std::vector<T>& list_;
    };

private:
    // depth_ is the number of lists in use and so the index of the next free one. The lists sit
    // behind unique_ptr, so a reference held by an outer lease stays valid when a nested call
    // makes lists_ grow.
    std::vector<T>& Take() {
        if (depth_ == lists_.size()) {
            lists_.push_back(std::make_unique<std::vector<T>>());
        }
        std::vector<T>& list = *lists_[depth_++];
        list.clear();
        return list;
    }
    // Gives back the list taken last, so leases must end in reverse order, as scopes do. clear()
    // drops the contents but keeps the capacity for reuse.
    void Give() { lists_[--depth_]->clear(); }

    std::vector<std::unique_ptr<std::vector<T>>> lists_;
    std::size_t depth_ = 0;
};

thread_local ScratchLists<Ref<SceneObject>> objectLists;
thread_local ScratchLists<Ref<Component>> componentLists;
thread_local ScratchLists<Transform*> transformLists;
thread_local ScratchLists<InstanceId> idLists;
constexpr std::uint32_t kListBits[3] = {kHandlesPhysicsStep, kHandlesFrame, kHandlesLateFrame};

// Lists parents before their children and siblings in order. Children are pushed in reverse so
// that the first is popped first: A with children B and C, and D under B, gives A, B, D, C.
void CollectPreOrder(SceneObject& root, std::vector<Ref<SceneObject>>& out) {
    ScratchLists<Transform*>::Lease lease(transformLists);
    std::vector<Transform*>& stack = lease.list();
    stack.push_back(&root.transform());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.emplace_back(t->sceneObject());
        const auto& children = t->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

// Lists children before their parent, so the same tree gives D, B, C, A. Teardown uses this order.
void CollectPostOrder(SceneObject& root, std::vector<Ref<SceneObject>>& out) {
    for (Transform* child : root.transform().children()) {
        CollectPostOrder(child->sceneObject(), out);
    }
    out.emplace_back(root);
}
}  // namespace

World::World()
    : sceneManager_(std::make_unique<SceneManager>(*this)),
      templates_(std::make_unique<TemplateRegistry>(*this)),
      routines_(std::make_unique<detail::RoutineScheduler>(*this)),
      previous_(currentWorld) {
    currentWorld = this;
    // Must be the first scene created: CreateSceneData keeps a scene out of sceneOrder_ while
    // persistentScene_ is still 0.
    persistentScene_ = CreateSceneData("DontDestroyOnLoad", -1);
    prototypeScene_ = CreateSceneData("Prototypes", -1, true);
    activeScene_ = CreateSceneData("Untitled", -1);
}

// Objects go first, because their teardown still calls the systems and the routine scheduler.
// Systems are then removed from the back, and currentWorld is put back last so that Current()
// still finds this world in the meantime.
World::~World() {
    DestroyAll();
    systemsByType_.clear();
    while (!systems_.empty()) {
        systems_.pop_back();
    }
    routines_.reset();
    currentWorld = previous_;
}

// Needs an existing world, as the pointer is not tested; CurrentOrNull suits callers that may run
// without one.
World& World::Current() {
    return *currentWorld;
}
World* World::CurrentOrNull() {
    return currentWorld;
}

// A hidden scene is left out of sceneOrder_, which is why VisitComponents, and with it Find, does
// not reach prototypes.
int World::CreateSceneData(std::string name, int buildIndex, bool hidden) {
    const int handle = nextSceneHandle_++;
    auto data = std::make_unique<detail::SceneData>();
    data->name = std::move(name);
    data->buildIndex = buildIndex;
    data->hidden = hidden;
    sceneData_[handle] = std::move(data);
    if (!hidden && persistentScene_ != 0) {
        sceneOrder_.push_back(handle);
    }
    return handle;
}

detail::SceneData* World::sceneData(int handle) const {
    auto it = sceneData_.find(handle);
    return it == sceneData_.end() ? nullptr : it->second.get();
}

void World::UnloadSceneData(int handle) {
    detail::SceneData* data = sceneData(handle);
    if (data == nullptr) {
        return;
    }
    // Handlers may create objects meanwhile; keep destroying until the scene is empty.
    int guard = 0;
    // The limit of 64 rounds keeps a handler that creates a new root each time from holding the
    // loop forever.
    while (!data->roots.empty() && guard++ < 64) {
        // Works on a copy, since DestroyImmediate removes each object from data->roots.
        std::vector<Ref<SceneObject>> roots(data->roots.begin(), data->roots.end());
        for (auto& root : roots) {
            if (root) {
                DestroyImmediate(*root);
            }
        }
        // Looked up again because a handler may have unloaded this scene itself, which would leave
        // data dangling.
        data = sceneData(handle);
        if (data == nullptr) {
            return;
        }
    }
    std::erase(sceneOrder_, handle);
    sceneData_.erase(handle);
    // Falls back to the last scene in the order. With none left, 0 makes CreateObject open a new
    // "Untitled" scene.
    if (activeScene_ == handle) {
        activeScene_ = sceneOrder_.empty() ? 0 : sceneOrder_.back();
    }
}

SceneObject& World::CreateObject(std::string name, Transform* parent) {
    std::unique_ptr<SceneObject> owned(new SceneObject(*this, std::move(name)));
    SceneObject& object = *owned;
    objects_[object.GetInstanceId()] = std::move(owned);
    object.transform_ = &object.AddComponent<Transform>();

    int scene = buildDepth_ > 0 ? buildScene_ : activeScene_;
    if (scene == 0 || sceneData(scene) == nullptr) {
        activeScene_ = CreateSceneData("Untitled", -1);
        scene = activeScene_;
    }
    // A parent that is being destroyed takes no new children; the object becomes a scene root
    // instead.
    if (parent != nullptr && !parent->sceneObject().destroying_) {
        object.transform_->parent_ = parent;
        if (parent->children_.empty()) {
            parent->children_.reserve(4);
        }
        parent->children_.push_back(object.transform_);
        object.sceneHandle_ = parent->sceneObject().sceneHandle_;
    } else {
        object.sceneHandle_ = scene;
        sceneData(scene)->roots.push_back(&object);
    }
    // During a build the object waits for EndBuild, so its handlers see the finished tree and not
    // a half-built one.
    if (buildDepth_ > 0) {
        object.awaitingBuild_ = true;
        built_.emplace_back(object);
    } else {
        Sync(object);
    }
    return object;
}

// Builds can nest; the outermost call picks the scene and the handles given to inner calls are
// ignored.
void World::BeginBuild(int sceneHandle) {
    if (buildDepth_++ == 0) {
        buildScene_ = sceneHandle;
    }
}

void World::EndBuild() {
    if (--buildDepth_ > 0) {
        return;
    }
    const int scene = buildScene_;
    buildScene_ = 0;
    // The built objects change places with an empty scratch list, which builds on from here.
    ScratchLists<Ref<SceneObject>>::Lease builtLease(objectLists);
    std::vector<Ref<SceneObject>>& built = builtLease.list();
    // built_ is emptied before handlers run, so a build started by one of them collects its own
    // objects.
    built.swap(built_);
    // The awaitingBuild_ flags stay set on this path, so later Sync calls skip these objects too.
    if (scene == prototypeScene_) {
        return;  // prototypes never run a handler
    }
    // Sorted ids rather than a hash set: a template builds a handful of objects, thousands of
    // times for an arena.
    ScratchLists<InstanceId>::Lease idLease(idLists);
    std::vector<InstanceId>& builtIds = idLease.list();
    // All flags are cleared before the first Sync, because Sync passes over waiting objects and
    // would miss children of the same build.
    for (auto& ref : built) {
        if (ref) {
            ref->awaitingBuild_ = false;
            builtIds.push_back(ref.id());
        }
    }
    std::sort(builtIds.begin(), builtIds.end());
    for (auto& ref : built) {
        if (!ref) {
            continue;
        }
        Transform* parent = ref->transform().parent();
        // Syncs just the tops of what was built. An object whose parent is in the same build is
        // reached through that parent, so syncing it here would repeat the work.
        if (parent == nullptr || !std::binary_search(builtIds.begin(), builtIds.end(),
                                                     parent->sceneObject().GetInstanceId())) {
            Sync(*ref);
        }
    }
}

// Brings a whole subtree into line with its active state, parents first. The objects are gathered
// up front, and the components of each just before their turn, because a handler may change either
// list.
void World::Sync(SceneObject& root) {
    if (root.awaitingBuild_) {
        return;
    }
    ScratchLists<Ref<SceneObject>>::Lease objectLease(objectLists);
    std::vector<Ref<SceneObject>>& objects = objectLease.list();
    CollectPreOrder(root, objects);
    ScratchLists<Ref<Component>>::Lease componentLease(componentLists);
    std::vector<Ref<Component>>& components = componentLease.list();
    for (auto& object : objects) {
        if (!object || object->awaitingBuild_) {
            continue;
        }
        components.clear();
        for (const auto& c : object->components_) {
            components.emplace_back(c.get());
        }
        for (auto& c : components) {
            if (c) {
                SyncComponent(*c);
            }
        }
    }
}

// Takes one component from its current state to the one its flags ask for; calling it again
// without a change runs no further handler. Each flag is set before its handler, so a Sync from
// inside OnCreate or OnEnable doesn't run that handler twice.
void World::SyncComponent(Component& c) {
    if (c.destroying_) {
        return;
    }
    SceneObject& object = c.sceneObject();
    if (object.awaitingBuild_ || object.destroying_) {
        return;
    }
    Ref<Component> ref(c);
    // An inactive object also loses its routines, unlike a component that is merely disabled.
    // OnCreate waits until the object is first active.
    if (!object.activeInHierarchy()) {
        if (DisableNow(c)) {
            routines_->StopAll(c);
        }
        return;
    }
    if (!c.createHandled_) {
        c.createHandled_ = true;
        c.OnCreate();
        if (!ref) {
            return;
        }
    }
    // Worked out after OnCreate, which may have disabled the component or switched off its object.
    const bool shouldEnable = c.enabled_ && !c.destroying_ && object.activeInHierarchy();
    if (shouldEnable && !c.enableHandled_) {
        c.enableHandled_ = true;
        c.OnEnable();
        // OnEnable may have switched the component off again; the nested call then cleared
        // enableHandled_, and adding it to a list now would be wrong.
        if (!ref || !c.enableHandled_) {
            return;
        }
        // A component with a first-frame handler stays out of the lists until that handler has
        // run, so OnFrame can't come before OnFirstFrame. The pending flag keeps it to one place
        // in the queue.
        if ((c.handlers_ & kHandlesFirstFrame) != 0 && !c.firstFrameHandled_) {
            if (!c.firstFramePending_) {
                c.firstFramePending_ = true;
                firstFramePending_.emplace_back(c);
            }
        } else {
            AddToLists(c);
        }
    } else if (!shouldEnable) {
        DisableNow(c);
    }
}

// Returns whether the component still exists, which is also true if it was not enabled. The flag
// and the lists are cleared before OnDisable, so a nested call finds nothing left to do.
bool World::DisableNow(Component& c) {
    if (!c.enableHandled_) {
        return true;
    }
    Ref<Component> ref(c);
    c.enableHandled_ = false;
    RemoveFromLists(c);
    c.OnDisable();
    return ref.IsLive();
}

// listIndex_ remembers the slot, or a negative value when not listed, so adding twice has no
// effect and removal needs no search.
void World::AddToLists(Component& c) {
    for (int l = 0; l < 3; ++l) {
        if ((c.handlers_ & kListBits[l]) != 0 && c.listIndex_[l] < 0) {
            c.listIndex_[l] = static_cast<int>(lists_[l].size());
            lists_[l].push_back(&c);
        }
    }
}

// Leaves a null in the slot instead of erasing it, since a RunList may be under way and the other
// components' indices must stay valid. RunList closes the holes later.
void World::RemoveFromLists(Component& c) {
    for (int l = 0; l < 3; ++l) {
        if (c.listIndex_[l] >= 0) {
            lists_[l][static_cast<std::size_t>(c.listIndex_[l])] = nullptr;
            c.listIndex_[l] = -1;
            listHoles_[l] = true;
        }
    }
}

std::size_t World::frameListSize() const {
    return static_cast<std::size_t>(std::count_if(lists_[kFrameList].begin(),
                                                  lists_[kFrameList].end(),
                                                  [](const Component* c) { return c != nullptr; }));
}

// Repeats until the queue is empty, so objects switched on by a first-frame handler get theirs in
// the same call. Each round moves the queue out first, as handlers append to it.
void World::RunFirstFrameHandlers() {
    while (!firstFramePending_.empty()) {
        auto pending = std::move(firstFramePending_);
        firstFramePending_.clear();
        for (auto& ref : pending) {
            Component* c = ref.get();
            if (c == nullptr || !c->firstFramePending_) {
                continue;
            }
            // Cleared even if the component is now disabled, since otherwise SyncComponent would
            // not queue it again.
            c->firstFramePending_ = false;
            if (!c->enableHandled_ || c->firstFrameHandled_) {
                continue;  // queued again when next enabled
            }
            c->firstFrameHandled_ = true;
            c->OnFirstFrame();
            // Joins the lists now, and because Step runs them afterwards, OnFrame can follow in
            // the same frame.
            if (ref && c->enableHandled_) {
                AddToLists(*c);
            }
        }
    }
}

void World::RunList(int l) {
    ++iterating_[l];
    auto& list = lists_[l];
    // The length is fixed at the start, so a component added during the run waits for the next
    // one. Slots are read by index because an addition may move the list's storage.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c == nullptr) {
            continue;
        }
        switch (l) {
            case kPhysicsList:
                c->OnPhysicsStep();
                break;
            case kFrameList:
                c->OnFrame();
                break;
            default:
                c->OnLateFrame();
                break;
        }
    }
    // Closing holes shifts slots, so it waits for the outermost run of this list. [A, null, C]
    // becomes [A, C], and C's index goes from 2 to 1.
    if (--iterating_[l] == 0 && listHoles_[l]) {
        std::erase(list, nullptr);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i]->listIndex_[l] = static_cast<int>(i);
        }
        listHoles_[l] = false;
    }
}

void World::ForEachSystem(const std::function<void(WorldSystem&)>& call) {
    // By index: a system may be added while the others run.
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        call(*systems_[i]);
    }
}

// The flags are reset along with the list; a transform left flagged would not be entered again by
// MarkChanged.
void World::ClearChangedTransforms() {
    for (auto& ref : changedTransforms_) {
        if (Transform* t = ref.get()) {
            t->inChangeList_ = false;
        }
    }
    changedTransforms_.clear();
}

// Runs one frame: input and systems, first-frame handlers, physics steps, the frame list,
// routines, the late list, destruction, rendering and end-of-frame routines. After Quit it does
// nothing.
void World::Step(float deltaTime) {
    if (quit_) {
        return;
    }
    Clock& c = clock_;
    deltaTime = std::max(deltaTime, 0.f);
    c.frameCount++;
    c.unscaledDeltaTime = deltaTime;
    c.unscaledTime += deltaTime;
    c.realTime += deltaTime;
    // Caps a long frame before scaling it: 0.5 s with a maximum of 0.1 and a timeScale of 2 gives
    // 0.2. The unscaled and real times take the uncapped value.
    c.frameDeltaTime = std::min(deltaTime, c.maximumDeltaTime) * c.timeScale;
    c.deltaTime = c.frameDeltaTime;
    c.time += c.frameDeltaTime;

    Input::SetFrameDeltaTime(c.deltaTime);
    Input::BeginFrame();
    ForEachSystem([](WorldSystem& s) { s.FrameStart(); });
    RunFirstFrameHandlers();

    if (c.fixedDeltaTime > 0) {
        // Catches up in whole steps and carries the rest over: with fixedTime 0, a step of 0.02
        // and time 0.05 it runs twice and leaves 0.01. The 1e-7 margin keeps a rounding error from
        // delaying a step that is due.
        while (c.fixedTime + c.fixedDeltaTime <= c.time + 1e-7) {
            c.fixedTime += c.fixedDeltaTime;
            c.inFixedTimeStep = true;
            // Physics handlers read the fixed step as deltaTime; the frame's value is put back
            // after each step.
            c.deltaTime = c.fixedDeltaTime;
            RunList(kPhysicsList);
            ForEachSystem([&c](WorldSystem& s) { s.PhysicsStep(c.fixedDeltaTime); });
            c.inFixedTimeStep = false;
            c.deltaTime = c.frameDeltaTime;
        }
    }

    RunList(kFrameList);
    routines_->RunFramePass();
    RunList(kLateList);
    // Objects queued during the frame are kept until the late list is done. The queue is processed
    // again after EndOfFrame, so what that queues is gone before Render as well.
    ProcessDestroyQueue();
    sceneManager_->EndOfFrame();
    ProcessDestroyQueue();
    ForEachSystem([](WorldSystem& s) { s.Render(); });
    routines_->RunEndOfFramePass();
    ProcessDestroyQueue();
    // When the list has been claimed, it is kept here and clearing is left to whoever claimed it.
    if (!changedTransformsClaimed_) {
        ClearChangedTransforms();
    }
}

// Just queues the object, which goes on working until ProcessDestroyQueue. destroyQueued_ stops a
// second request for the same object or component.
void World::Destroy(Object& object) {
    if (auto* so = dynamic_cast<SceneObject*>(&object)) {
        if (so->destroyQueued_ || so->destroying_) {
            return;
        }
        so->destroyQueued_ = true;
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        // An object's transform_ is used without a null test throughout, so it can't be removed on
        // its own.
        if (dynamic_cast<Transform*>(c) != nullptr) {
            Log::Error("Destroy: a transform goes only with its scene object");
            return;
        }
        if (c->destroyQueued_ || c->destroying_) {
            return;
        }
        c->destroyQueued_ = true;
    }
    destroyQueue_.emplace_back(object);
}

// Handlers may queue more while the batch runs, so the queue is moved out first and the loop goes
// on until none is left. Entries destroyed in the meantime fail the Ref test.
void World::ProcessDestroyQueue() {
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : queue) {
            if (ref) {
                DestroyImmediate(*ref);
            }
        }
    }
}

void World::DestroyImmediate(Object& object) {
    if (auto* so = dynamic_cast<SceneObject*>(&object)) {
        if (!so->destroying_) {
            DestroyObjectNow(*so);
        }
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        if (dynamic_cast<Transform*>(c) != nullptr) {
            Log::Error("DestroyImmediate: a transform goes only with its scene object");
            return;
        }
        if (!c->destroying_) {
            Ref<Component> ref(c);
            DestroyComponentNow(*c);
            if (!ref) {
                return;  // a handler destroyed the whole object
            }
            auto& list = c->sceneObject().components_;
            // Searched for after the handlers have run, because they may have added or removed
            // components and shifted the list. The erase is what frees the component.
            auto it = std::find_if(list.begin(), list.end(),
                                   [c](const auto& owned) { return owned.get() == c; });
            if (it != list.end()) {
                list.erase(it);
            }
        }
    } else {
        // Objects that are neither scene objects nor components are destroyed if they are in
        // assets_; the systems are told while the object still exists.
        auto it = assets_.find(object.GetInstanceId());
        if (it != assets_.end()) {
            ForEachSystem([&object](WorldSystem& s) { s.ObjectDestroyed(object); });
            assets_.erase(it);
        }
    }
}

// Runs OnDisable, stops routines, runs OnDestroyed if OnCreate ever ran, and then tells the
// systems. It doesn't free the component; that is left to the caller.
void World::DestroyComponentNow(Component& c) {
    Ref<Component> ref(c);
    c.destroying_ = true;
    if (!DisableNow(c)) {
        return;
    }
    routines_->StopAll(c);
    if (c.createHandled_) {
        c.OnDestroyed();
    }
    if (!ref) {
        return;
    }
    // Done once more because OnDestroyed may have started routines or got the component listed
    // again.
    RemoveFromLists(c);
    routines_->StopAll(c);
    ForEachSystem([&c](WorldSystem& s) { s.ObjectDestroyed(c); });
}

// Tears down a whole tree in passes and frees it at the end. handled keeps an object from being
// processed twice, and a pass that finds nothing new ends the loop; the limit of 16 stops handlers
// that keep adding objects.
void World::DestroyObjectNow(SceneObject& root) {
    Ref<SceneObject> rootRef(root);
    std::unordered_set<InstanceId> handled;
    // Children first; repeat for anything a handler added meanwhile.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<Ref<SceneObject>> objects;
        CollectPostOrder(root, objects);
        // The whole tree is marked before a handler runs, so that SyncComponent, SetParent and
        // CreateObject already treat all of it as going away.
        for (auto& o : objects) {
            o->destroying_ = true;
        }
        bool any = false;
        for (auto& o : objects) {
            if (!o || handled.count(o.id()) != 0) {
                continue;
            }
            handled.insert(o.id());
            any = true;
            std::vector<Ref<Component>> components;
            for (const auto& c : o->components_) {
                components.emplace_back(c.get());
            }
            for (auto& c : components) {
                if (c && !c->destroying_) {
                    DestroyComponentNow(*c);
                }
            }
            if (o) {
                ForEachSystem([&o](WorldSystem& s) { s.ObjectDestroyed(*o); });
            }
        }
        if (!any || !rootRef) {
            break;
        }
    }
    if (!rootRef) {
        return;
    }
    // Unlinks the root before it is freed, as its parent or scene would otherwise keep a pointer
    // to it.
    DetachFromParentOrScene(root);
    root.transform_->parent_ = nullptr;
    DeleteObject(root);
}

// Collects the tree before erasing from it, because each erase frees an object along with the
// child list the walk reads.
void World::DeleteObject(SceneObject& object) {
    std::vector<Ref<SceneObject>> objects;
    CollectPostOrder(object, objects);
    for (auto& o : objects) {
        if (o) {
            objects_.erase(o.id());
        }
    }
}

// An object is linked either from its parent's children or from its scene's roots. The scene
// handle is left alone, so the caller must link the object anew or delete it.
void World::DetachFromParentOrScene(SceneObject& object) {
    Transform& t = *object.transform_;
    if (t.parent_ != nullptr) {
        std::erase(t.parent_->children_, &t);
        t.parent_ = nullptr;
    } else if (auto* data = sceneData(object.sceneHandle_)) {
        std::erase(data->roots, &object);
    }
}

// Expects a root: the object is entered in the new scene's roots, and its whole subtree then gets
// the new handle.
void World::MoveToScene(SceneObject& root, int sceneHandle) {
    DetachFromParentOrScene(root);
    if (auto* data = sceneData(sceneHandle)) {
        data->roots.push_back(&root);
    }
    std::vector<Ref<SceneObject>> objects;
    CollectPreOrder(root, objects);
    for (auto& o : objects) {
        o->sceneHandle_ = sceneHandle;
    }
}

// Returns true as well if the object is already in the persistent scene; a child is refused and
// stays where it is.
bool World::DontDestroyOnLoad(SceneObject& object) {
    if (object.transform().parent() != nullptr) {
        Log::Warning("DontDestroyOnLoad only works for root scene objects: '" + object.name() +
                     "'");
        return false;
    }
    if (object.sceneHandle_ != persistentScene_) {
        MoveToScene(object, persistentScene_);
    }
    return true;
}

// Visits scenes in order with the persistent one last, parents before children, until visit
// returns false. The visitor runs while components_ is being iterated, so it must not add or
// remove components.
void World::VisitComponents(bool includeInactive, const Visitor& visit) const {
    std::vector<int> order = sceneOrder_;
    order.push_back(persistentScene_);
    for (int handle : order) {
        const detail::SceneData* data = sceneData(handle);
        if (data == nullptr) {
            continue;
        }
        std::vector<Transform*> stack;
        for (auto it = data->roots.rbegin(); it != data->roots.rend(); ++it) {
            stack.push_back(&(*it)->transform());
        }
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            SceneObject& o = t->sceneObject();
            // Skipping an object also skips its subtree, so testing activeSelf on the way down is
            // enough to leave out children of inactive parents.
            if (o.destroying_ || (!includeInactive && !o.activeSelf())) {
                continue;
            }
            for (const auto& c : o.components_) {
                if (!c->destroying_ && !visit(*c)) {
                    return;
                }
            }
            const auto& children = t->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }
}

// Testing at the Transform looks at each object once rather than once per component. The first
// active match in visiting order wins.
SceneObject* World::Find(std::string_view name) const {
    SceneObject* found = nullptr;
    VisitComponents(false, [&](Component& c) {
        if (dynamic_cast<Transform*>(&c) != nullptr && c.sceneObject().name() == name) {
            found = &c.sceneObject();
            return false;
        }
        return true;
    });
    return found;
}

SceneObject* World::FindWithTag(std::string_view tag) const {
    SceneObject* found = nullptr;
    VisitComponents(false, [&](Component& c) {
        if (dynamic_cast<Transform*>(&c) != nullptr && c.sceneObject().CompareTag(tag)) {
            found = &c.sceneObject();
            return false;
        }
        return true;
    });
    return found;
}

void World::Quit() {
    if (quit_) {
        return;
    }
    quitting_ = true;
    std::vector<Ref<Component>> all;
    // Collects first and calls OnQuit afterwards, since a handler may change the lists being
    // walked. Components whose OnCreate has not run are left out.
    VisitComponents(true, [&](Component& c) {
        if (c.createHandled_) {
            all.emplace_back(c);
        }
        return true;
    });
    for (auto& c : all) {
        if (c) {
            c->OnQuit();
        }
    }
    quit_ = true;
    DestroyAll();
}

void World::DestroyAll() {
    ProcessDestroyQueue();
    // Copied because UnloadSceneData erases from sceneOrder_. The persistent scene goes after the
    // ordinary ones, and the prototypes last.
    std::vector<int> order = sceneOrder_;
    for (int handle : order) {
        UnloadSceneData(handle);
    }
    UnloadSceneData(persistentScene_);
    UnloadSceneData(prototypeScene_);
    // Whatever a handler created meanwhile.
    for (auto& [handle, data] : sceneData_) {
        (void)handle;
        std::vector<Ref<SceneObject>> roots(data->roots.begin(), data->roots.end());
        for (auto& r : roots) {
            if (r) {
                DestroyImmediate(*r);
            }
        }
    }
    sceneData_.clear();
    sceneOrder_.clear();
    objects_.clear();
    destroyQueue_.clear();
    changedTransforms_.clear();
    firstFramePending_.clear();
    for (auto& list : lists_) {
        list.clear();
    }
    // Assets outlive the scene objects, so handlers run during the teardown above can still reach
    // them.
    while (!assets_.empty()) {
        auto it = assets_.begin();
        ForEachSystem([&it](WorldSystem& s) { s.ObjectDestroyed(*it->second); });
        assets_.erase(it);
    }
    // Zero stands for no scene, so an object created after this gets a new "Untitled" scene.
    activeScene_ = persistentScene_ = prototypeScene_ = 0;
}

SceneObject& CreateSceneObject(std::string name, Transform* parent) {
    return World::Current().CreateObject(std::move(name), parent);
}

// These free functions act on the current world, so one must exist when they are given an object;
// a null pointer is ignored.
void Destroy(Object* object) {
    if (object != nullptr) {
        World::Current().Destroy(*object);
    }
}

void DestroyImmediate(Object* object) {
    if (object != nullptr) {
        World::Current().DestroyImmediate(*object);
    }
}

bool DontDestroyOnLoad(SceneObject* object) {
    if (object == nullptr) {
        return false;
    }
    return World::Current().DontDestroyOnLoad(*object);
}

SceneObject* Instantiate(const std::string& templateName, const Vector3& position,
                         const Quaternion& rotation, Transform* parent) {
    return World::Current().templates().Instantiate(templateName, position, rotation, parent);
}

}  // namespace Engine
