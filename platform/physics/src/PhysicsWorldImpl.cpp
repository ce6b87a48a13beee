/*
 * Sets up and tears down the Bullet world, decides which object pairs may collide, and maps Bullet
 * objects back to colliders. Each Bullet object carries an ObjectKind as user index and a pointer
 * to its entry, and the filter, the near callback and the lookups all depend on those two
 * matching. A pair passes OverlapFilter first, then NearCallback on each step, which sends
 * triggers to an overlap test and drops contacts between layers that ignore each other. Compact
 * and BoundsOf serve the collider lists and bounds queries.
 */
#include "PhysicsWorldImpl.h"

#include <bit>

#include "Convert.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace Engine::detail {

namespace {

struct Side {
    const BodyEntry* body = nullptr;
    bool trigger = false;
};

Side SideOf(const btCollisionObject* object) {
    switch (object->getUserIndex()) {
        case kBodyObject:
            return {static_cast<const BodyEntry*>(object->getUserPointer()), false};
        case kColliderObject: {
            const auto* entry = static_cast<const ColliderEntry*>(object->getUserPointer());
            return {entry->body, entry->trigger};
        }
        // Chunks land here: no body and no trigger, which the filter reads as static and solid.
        default:
            return {};
    }
}

bool IsTrigger(const btCollisionObject* object) {
    return object->getUserIndex() == kColliderObject &&
           static_cast<const ColliderEntry*>(object->getUserPointer())->trigger;
}

}  // namespace

bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                            btBroadphaseProxy* proxy1) const {
    // Structure only: layers are checked on every step in the near callback, so a layer change
    // never waits for the broadphase to notice.
    const Side a = SideOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
    const Side b = SideOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    // Two static objects never pair up, not even when one is a trigger. With this case gone, equal
    // bodies in the next test mean two objects of one real body.
    if (a.body == nullptr && b.body == nullptr) {
        return false;
    }
    if (a.body == b.body) {
        return false;
    }
    // A trigger needs just one body in the pair, and a kinematic one will do. Solid pairs need a
    // dynamic body, so a kinematic body against a static chunk is dropped below.
    if (a.trigger || b.trigger) {
        return true;
    }
    const auto dynamic = [](const BodyEntry* body) {
        return body != nullptr && !body->rigidbody->isKinematic();
    };
    return dynamic(a.body) || dynamic(b.body);
}

// Bullet hands the near callback no user data, only the dispatcher, so the owner travels in this
// subclass and NearCallback casts back to reach it.
Dispatcher::Dispatcher(btCollisionConfiguration* config, PhysicsWorldImpl& owner)
    : btCollisionDispatcher(config), impl(owner) {
    setNearCallback(&PhysicsWorldImpl::NearCallback);
}

// Members are initialised in declaration order, and world_ takes pointers to the four before it,
// so their order in the class matters.
PhysicsWorldImpl::PhysicsWorldImpl()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<Dispatcher>(config_.get(), *this)),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                       solver_.get(), config_.get())),
      filter_(std::make_unique<OverlapFilter>()) {
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    // Static objects are kept asleep, so only moving ones have their boxes refreshed.
    world_->setForceUpdateAllAabbs(false);
    // Moving boxes are stretched ahead of the motion, so they are re-sorted less often.
    broadphase_->setVelocityPrediction(1);
    world_->setGravity(btVector3(0, -9.81f, 0));
    // Every layer starts out colliding with every layer, itself included.
    std::fill(std::begin(collides_), std::end(collides_), 0xffffffffu);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Components are gone by now (the world destroys them before its systems); take whatever
    // is left out of the simulation before it is deleted.
    for (auto& entry : colliders_) {
        if (entry && entry->own) {
            // A static collider's object goes out through RemoveStaticObject, a body's trigger
            // straight through Bullet. Entries are declared after world_ and so are freed before
            // it, which would leave it with dangling pointers.
            if (entry->body == nullptr) {
                RemoveStaticObject(*entry->own);
            } else {
                world_->removeCollisionObject(entry->own.get());
            }
        }
    }
    for (auto& body : bodies_) {
        if (body && body->inWorld) {
            world_->removeRigidBody(body->rigid.get());
        }
    }
    for (auto& [key, chunk] : chunks_) {
        if (chunk->inBroadphase) {
            RemoveStaticObject(*chunk->object);
        }
    }
    // filter_ is declared last of the Bullet objects and destroyed before the broadphase, so the
    // pointer to it is cleared first.
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(nullptr);
}

int PhysicsWorldImpl::LayerOf(const ColliderEntry& entry) {
    return entry.object->layer();
}

// Writes both rows so that the matrix stays symmetric: for layers 3 and 5 it changes bit 5 of
// collides_[3] and bit 3 of collides_[5]. Both must be within 0-31.
void PhysicsWorldImpl::SetLayersCollide(int a, int b, bool collide) {
    if (collide) {
        collides_[a] |= 1u << b;
        collides_[b] |= 1u << a;
    } else {
        collides_[a] &= ~(1u << b);
        collides_[b] &= ~(1u << a);
    }
}

Vector3 PhysicsWorldImpl::gravity() const {
    return FromBt(world_->getGravity());
}

void PhysicsWorldImpl::SetGravity(const Vector3& gravity) {
    world_->setGravity(ToBt(gravity));
    // Bullet does not move sleeping bodies, so those in the world are woken to react.
    for (auto& body : bodies_) {
        if (body && body->inWorld) {
            body->rigid->activate();
        }
    }
}

// Chunks and compound bodies are resolved by child index, and an index outside the list gives null
// for a chunk. A body whose single part is used directly as its shape has no child index, so -1
// falls through to that one part; with several parts it gives null.
ColliderEntry* PhysicsWorldImpl::ColliderOf(const btCollisionObject* object, int childIndex) const {
    if (object->getUserIndex() == kColliderObject) {
        return static_cast<ColliderEntry*>(object->getUserPointer());
    }
    if (object->getUserIndex() == kChunkObject) {
        const auto* chunk = static_cast<const Chunk*>(object->getUserPointer());
        return childIndex >= 0 && static_cast<std::size_t>(childIndex) < chunk->children.size()
                   ? chunk->children[static_cast<std::size_t>(childIndex)]
                   : nullptr;
    }
    const auto* body = static_cast<const BodyEntry*>(object->getUserPointer());
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < body->children.size()) {
        return body->children[static_cast<std::size_t>(childIndex)];
    }
    return body->parts.size() == 1 ? body->parts.front() : nullptr;
}

std::uint32_t PhysicsWorldImpl::LayerBitsOf(const btCollisionObject* object) const {
    if (object->getUserIndex() == kColliderObject) {
        return 1u << LayerOf(*static_cast<const ColliderEntry*>(object->getUserPointer()));
    }
    if (object->getUserIndex() == kChunkObject) {
        return ~0u;  // too many to look at: each part pair is checked on its contacts
    }
    // Parts on layers 2 and 5 give 0b100100. A body without solid parts gives 0, which
    // NearCallback treats as colliding with nothing.
    std::uint32_t bits = 0;
    for (const ColliderEntry* part :
         static_cast<const BodyEntry*>(object->getUserPointer())->parts) {
        bits |= 1u << LayerOf(*part);
    }
    return bits;
}

void PhysicsWorldImpl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                    const btDispatcherInfo& info) {
    auto& self = static_cast<Dispatcher&>(dispatcher).impl;
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (IsTrigger(a) || IsTrigger(b)) {
        // Triggers only need to know whether they overlap: no contact points to compute.
        self.TestTriggerPair(pair, IsTrigger(a) ? a : b, IsTrigger(a) ? b : a);
        return;
    }
    const std::uint32_t layersA = self.LayerBitsOf(a);
    const std::uint32_t layersB = self.LayerBitsOf(b);
    bool any = false;
    bool all = true;
    // Visits each set bit, clearing the lowest one every round. If A has parts on layers 2 and 5,
    // B is on 0, and only 5 ignores 0, then any is true and all is false: the pair collides, but
    // its manifolds need sorting out below. A chunk reports all layers, so one ignored layer is
    // enough to make all false.
    for (std::uint32_t bits = layersA; bits != 0; bits &= bits - 1) {
        const std::uint32_t with = self.collides_[std::countr_zero(bits)];
        any = any || (with & layersB) != 0;
        all = all && (with & layersB) == layersB;
    }
    if (!any) {
        if (pair.m_algorithm != nullptr) {
            // The pair was colliding until a layer changed: drop its contacts and let the
            // bodies react.
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            // Null makes Bullet's default near callback build a new algorithm if the layers
            // collide again later.
            pair.m_algorithm = nullptr;
            a->activate();
            b->activate();
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (all || pair.m_algorithm == nullptr) {
        return;
    }
    // Parts of a body on different layers: clear the contacts of ignored part pairs before the
    // solver sees them (each part pair has a manifold of its own).
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i) {
        btPersistentManifold* m = manifolds[i];
        // Without points there is no child index to look up and nothing to clear.
        if (m->getNumContacts() == 0) {
            continue;
        }
        const btManifoldPoint& p = m->getContactPoint(0);
        const ColliderEntry* c0 = self.ColliderOf(m->getBody0(), p.m_index0);
        const ColliderEntry* c1 = self.ColliderOf(m->getBody1(), p.m_index1);
        if (c0 == nullptr || c1 == nullptr || !self.LayersCollide(LayerOf(*c0), LayerOf(*c1))) {
            m->clearManifold();
        }
    }
}

void PhysicsWorldImpl::ObjectDestroyed(Object& object) {
    // The disable handler has normally taken it out already.
    if (auto* collider = dynamic_cast<Collider*>(&object)) {
        RemoveCollider(*collider);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(&object)) {
        RemoveBody(*rb);
    }
}

// Closes the gaps left by removals and renumbers the slots. colliders_ and watches_ share one slot
// index, so their holes must match and both are squeezed in the same pass; order is kept. If slot
// 1 of three is empty, the entry in slot 2 moves to slot 1.
void PhysicsWorldImpl::Compact() {
    if (!holes_) {
        return;
    }
    std::erase(colliders_, nullptr);
    std::erase_if(watches_, [](const Watch& w) { return w.transform == nullptr; });
    for (std::size_t i = 0; i < colliders_.size(); ++i) {
        colliders_[i]->slot = i;
    }
    std::erase(bodies_, nullptr);
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        bodies_[i]->slot = i;
    }
    holes_ = false;
}

Bounds PhysicsWorldImpl::BoundsOf(const ColliderEntry& entry) const {
    if (entry.shape() == nullptr) {
        return {entry.collider->transform().position(), {}};
    }
    btTransform pose;
    if (entry.own) {
        pose = entry.own->getWorldTransform();
    } else if (entry.chunk != nullptr) {
        // For a collider in a chunk, local is already the world pose, so no parent transform is
        // applied.
        pose = entry.local;
    } else if (entry.body != nullptr) {
        pose = entry.body->rigid->getWorldTransform() * entry.local;
    } else {
        pose = WorldPoseOf(*entry.collider);
    }
    // Support points give the tight box; Bullet's own boxes are padded by the margin.
    const auto& convex = static_cast<const btConvexShape&>(*entry.shape());
    const btMatrix3x3& basis = pose.getBasis();
    btVector3 lo;
    btVector3 hi;
    for (int axis = 0; axis < 3; ++axis) {
        btVector3 dir(0, 0, 0);
        dir[axis] = 1;
        // Multiplying from the left applies the transposed basis, which turns the world axis into
        // the shape's frame. The farthest vertex that way, moved back to world space, gives the
        // limit on this axis: a box of half extent 1 at the origin, turned 45 degrees about z,
        // reaches x = 1.41.
        const btVector3 localDir = dir * basis;
        hi[axis] = (pose * convex.localGetSupportingVertex(localDir))[axis];
        lo[axis] = (pose * convex.localGetSupportingVertex(-localDir))[axis];
    }
    return Bounds::FromMinMax(FromBt(lo), FromBt(hi));
}

}  // namespace Engine::detail
