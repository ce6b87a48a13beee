#pragma once

#include <btBulletDynamicsCommon.h>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Shapes.h"
#include "engine/Object.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsListener.h"
#include "physics/Rigidbody.h"

namespace Engine::detail {

class PhysicsWorldImpl;
struct BodyEntry;
struct Chunk;

// What a Bullet collision object's user index says it stands for.
enum ObjectKind : int { kBodyObject = 1, kColliderObject = 2, kChunkObject = 3 };

struct ColliderEntry {
    Collider* collider = nullptr;
    // Its object, for reading the layer live in one step.
    const SceneObject* object = nullptr;
    InstanceId id = 0;
    BodyEntry* body = nullptr;
    // Shared with every collider of the same shape and scale, so it never names this one: the
    // compounds keep their children's entries alongside.
    std::shared_ptr<const BuiltShape> built;
    // Static colliders and a body's triggers have a Bullet object of their own; a body's
    // solid colliders are children of its compound shape.
    std::unique_ptr<btCollisionObject> own;
    // Small static solid colliders share a chunk object: children of its compound.
    Chunk* chunk = nullptr;
    // Pose in the body frame for attached colliders, the world pose in a chunk.
    btTransform local = btTransform::getIdentity();
    Vector3 scale{1.f, 1.f, 1.f};

    btCollisionShape* shape() const { return built ? built->shape.get() : nullptr; }
    float volume() const { return built ? built->volume : 0.f; }
    btScalar coreRadius() const { return built ? built->coreRadius : 0; }
    const btConvexShape& OverlapShape() const { return built->OverlapShape(); }
    // Index into the collider and watch lists.
    std::size_t slot = 0;
    // Index among the children of its chunk's or body's compound.
    int child = -1;
    bool trigger = false;
    bool inCompound = false;
};

struct BodyEntry {
    Rigidbody* rigidbody = nullptr;
    InstanceId id = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<ColliderEntry*> parts;
    // The compound's children, in its order.
    std::vector<ColliderEntry*> children;
    std::vector<ColliderEntry*> triggers;
    // Centre of mass in the object's frame (unscaled); the Bullet body frame sits there.
    btVector3 com{0, 0, 0};
    std::uint64_t stamp = 0;
    std::size_t slot = 0;
    btVector3 pendingAngularAcceleration{0, 0, 0};
    btVector3 movePosition{0, 0, 0};
    btQuaternion moveRotation = btQuaternion::getIdentity();
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    bool inWorld = false;
    btVector3 preStepVelocity{0, 0, 0};
};

// Static solid colliders of one cell of space, as one object: the broadphase then holds a few
// hundred chunks rather than every tile, and stays small enough to be quick to search.
struct Chunk {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
    // The compound's children, in its order.
    std::vector<ColliderEntry*> children;
    bool inBroadphase = false;
    // Its box in the broadphase waits for the next step or query.
    bool dirty = false;
    // Bumped when a tile comes, goes or moves.
    std::uint64_t version = 0;
};

struct PairKey {
    InstanceId a = 0;  // the smaller id
    InstanceId b = 0;
    bool trigger = false;
    auto operator<=>(const PairKey&) const = default;
};

// Entering: the enter callbacks are being delivered.
enum class PairPhase { Pending, Entering, Active, Closed };

struct PairState {
    Ref<Collider> a;
    Ref<Collider> b;
    PairPhase phase = PairPhase::Pending;
    bool touched = false;
    // Seen from a.
    std::vector<ContactPoint> contacts;
    btVector3 impulse{0, 0, 0};
    // Listeners served so far while Entering: if a collider leaves meanwhile, only they get an
    // exit.
    std::vector<InstanceId> entered;
};

class OverlapFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                 btBroadphaseProxy* proxy1) const override;
};

class Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, PhysicsWorldImpl& impl);
    PhysicsWorldImpl& impl;
};

class PhysicsWorldImpl {
public:
    PhysicsWorldImpl();
    ~PhysicsWorldImpl();
    PhysicsWorldImpl(const PhysicsWorldImpl&) = delete;
    PhysicsWorldImpl& operator=(const PhysicsWorldImpl&) = delete;

    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider);
    // After a size or trigger change.
    void RebuildCollider(Collider& collider);
    void AddBody(Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    // After mass, constraints, gravity or centre of mass changed.
    void RefreshBody(BodyEntry& body);
    // After the kinematic flag changed: the body leaves the world and comes back.
    void ReinsertBody(BodyEntry& body);
    // Moves the body to its transform's pose.
    void TeleportBody(BodyEntry& body);
    void ObjectDestroyed(Object& object);

    void Step(float dt);
    void SyncTransforms();
    // The world whose changed-transform list tells which static colliders moved.
    void SetOwner(World& world) { owner_ = &world; }

    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                 std::uint32_t layerMask, bool hitTriggers, RaycastHit& hit);
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance, std::uint32_t layerMask,
                                       bool hitTriggers);

    Vector3 gravity() const;
    void SetGravity(const Vector3& gravity);
    void SetLayersCollide(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const { return ((collides_[a] >> b) & 1u) != 0; }
    std::uint32_t CollidingLayers(int layer) const { return collides_[layer]; }

    Bounds BoundsOf(const ColliderEntry& entry) const;
    std::size_t ShapeCount() const { return shapes_.size(); }

    // Which collider a Bullet object (and compound child index, or -1) stands for.
    ColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex) const;
    // Layers of the object's solid parts (one bit for a collider object).
    std::uint32_t LayerBitsOf(const btCollisionObject* object) const;
    static int LayerOf(const ColliderEntry& entry);
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info);

private:
    // Registration (PhysicsWorldImpl.cpp).
    BodyEntry* ResolveBody(const Collider& collider) const;
    void Attach(ColliderEntry& entry, BodyEntry* body);
    void Detach(ColliderEntry& entry);
    bool BuildShapeFor(ColliderEntry& entry);
    btTransform WorldPoseOf(const Collider& collider) const;
    btTransform LocalPoseIn(const Collider& collider, const BodyEntry& body) const;
    btTransform BodyFrame(const BodyEntry& body) const;
    void UpdateMass(BodyEntry& body);
    void AddBodyToWorld(BodyEntry& body);
    void RemoveBodyFromWorld(BodyEntry& body);
    // A single part at the body's origin is its shape; otherwise the compound is.
    btCollisionShape* ShapeFor(const BodyEntry& body) const;
    void UpdateBodyShape(BodyEntry& body);
    void PlaceTriggers(BodyEntry& body);
    void WakeBodiesNear(const btVector3& aabbMin, const btVector3& aabbMax);
    void AddStaticObject(btCollisionObject& object);
    void RemoveStaticObject(btCollisionObject& object);
    void MoveStaticObject(btCollisionObject& object, const btTransform& pose);
    bool FitsInChunk(const ColliderEntry& entry, const btTransform& pose) const;
    void AddToChunk(ColliderEntry& entry, const btTransform& pose);
    void RemoveFromChunk(ColliderEntry& entry);
    void MoveInChunk(ColliderEntry& entry, const btTransform& pose);
    void RefreshChunk(Chunk& chunk);
    void MarkChunkDirty(Chunk& chunk);
    // Brings every changed chunk's box into the broadphase.
    void FlushChunks();
    // Compound children by index: a shared shape may be there more than once.
    static void AddChild(btCompoundShape& compound, std::vector<ColliderEntry*>& children,
                         ColliderEntry& entry, const btTransform& pose);
    static void RemoveChild(btCompoundShape& compound, std::vector<ColliderEntry*>& children,
                            ColliderEntry& entry);
    // Exact overlap of a trigger with the other object's colliders, into triggerOverlaps_.
    void TestTriggerPair(btBroadphasePair& pair, const btCollisionObject* trigger,
                         const btCollisionObject* other);
    void Compact();

    // Stepping (Step.cpp).
    void PushTransforms();
    void CheckWatch(std::size_t slot);
    void ColliderMoved(ColliderEntry& entry);
    void RecordStamp(const ColliderEntry& entry);
    void PrepareBodies(float dt);
    void WriteBack();

    // Callbacks (Contacts.cpp).
    void CollectContacts();
    void Deliver();
    void DeliverRemovalExits(const ColliderEntry& entry, const Ref<Rigidbody>& leavingBody);
    void EraseClosedPairs();

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<OverlapFilter> filter_;

    // Before the colliders: it must outlive the shapes they hold.
    ShapeCache shapes_;

    // Transform stamps of the colliders, dense so that checking unmoved ones stays cheap.
    struct Watch {
        const Transform* transform = nullptr;
        std::uint64_t stamp = 0;
    };

    // In insertion order; removal leaves a hole until the next step compacts.
    std::vector<std::unique_ptr<ColliderEntry>> colliders_;
    std::vector<Watch> watches_;
    World* owner_ = nullptr;
    std::vector<std::unique_ptr<BodyEntry>> bodies_;
    bool holes_ = false;
    std::map<std::array<int, 3>, std::unique_ptr<Chunk>> chunks_;
    // The cell last looked up and its slot (chunks are never erased).
    std::array<int, 3> lastChunkCell_{};
    std::unique_ptr<Chunk>* lastChunk_ = nullptr;
    // Chunks whose children changed since their box was last put into the broadphase.
    std::vector<Chunk*> dirtyChunks_;

    // Found in this step's collision detection; triggers get no contact points.
    std::vector<std::pair<const ColliderEntry*, const ColliderEntry*>> triggerOverlaps_;
    std::vector<int> scratchChildren_;
    btAlignedObjectArray<const btDbvtNode*> scratchStack_;

    std::uint32_t collides_[32];
    std::map<PairKey, PairState> pairs_;
    // Nested callback deliveries; closed pairs are erased when it drops to 0.
    int delivering_ = 0;
};

}  // namespace Engine::detail
