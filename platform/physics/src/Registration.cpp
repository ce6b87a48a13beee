/*
 * Keeps Bullet's world in step with the scene's colliders and rigidbodies. A collider with a shape
 * lives in one of four places: a chunk, a static object of its own, a trigger object riding with a
 * body, or a child of a body's compound. Attach chooses the place and Detach undoes it, so
 * rebuilding a collider or moving it to another body is a Detach followed by an Attach. Poses of
 * attached colliders are relative to a body frame centred on the centre of mass. A change to a
 * compound takes its body out of the world, updates the mass and puts it back.
 */
#include <algorithm>
#include <cmath>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "Shapes.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace Engine::detail {

namespace {

// Below these speeds (m/s, rad/s) for two seconds a body falls asleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

}  // namespace

// Finds the nearest registered body, starting at the collider's own object and going up through
// the parents. Removed bodies leave null slots in bodies_, so the early exit looks at the elements
// and not at the size.
BodyEntry* PhysicsWorldImpl::ResolveBody(const Collider& collider) const {
    // Without a body there is none to find: the tiles of a new map, built before the cars,
    // spare the walk up their objects.
    if (std::none_of(bodies_.begin(), bodies_.end(),
                     [](const auto& body) { return body != nullptr; })) {
        return nullptr;
    }
    for (const Transform* t = &collider.transform(); t != nullptr; t = t->parent()) {
        for (const auto& c : t->sceneObject().components()) {
            // A Rigidbody without an entry is passed over. RemoveBody relies on this when it
            // clears entry_ and then looks for the next owner.
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb != nullptr && rb->entry_) {
                return rb->entry_;
            }
        }
    }
    return nullptr;
}

btTransform PhysicsWorldImpl::WorldPoseOf(const Collider& collider) const {
    const Transform& t = collider.transform();
    // The pose carries no scale. Scale affects the centre through TransformPoint and the shape
    // through BuildShapeFor.
    return MakeTransform(t.TransformPoint(collider.center()), t.rotation());
}

btTransform PhysicsWorldImpl::BodyFrame(const BodyEntry& body) const {
    const Transform& t = body.rigidbody->transform();
    btTransform frame = MakeTransform(t.position(), t.rotation());
    // Moves the origin to the centre of mass and keeps the rotation: an unrotated object at
    // (5,0,0) with com (0,1,0) gives a frame at (5,1,0).
    frame.setOrigin(frame * body.com);
    return frame;
}

btTransform PhysicsWorldImpl::LocalPoseIn(const Collider& collider, const BodyEntry& body) const {
    // With an unrotated frame at (5,1,0), a collider centred at (5,3,0) gets the local position
    // (0,2,0).
    return BodyFrame(body).inverse() * WorldPoseOf(collider);
}

// The entry must be detached first, because Bullet objects point straight at the shape released
// here. Returns false if no shape could be had.
bool PhysicsWorldImpl::BuildShapeFor(ColliderEntry& entry) {
    entry.scale = entry.collider->transform().lossyScale();
    // The old shape goes first: a collider alone on it gets a fresh build, not a stale one.
    entry.built.reset();
    entry.built = shapes_.Get(*entry.collider, entry.scale);
    return entry.built != nullptr;
}

// Expects a detached entry whose shape has been built. Without a shape, only the owner and the
// trigger flag are recorded and nothing enters the world.
void PhysicsWorldImpl::Attach(ColliderEntry& entry, BodyEntry* body) {
    entry.body = body;
    entry.trigger = entry.collider->isTrigger();
    if (entry.shape() == nullptr) {
        return;
    }
    if (body == nullptr) {
        const btTransform pose = WorldPoseOf(*entry.collider);
        if (!entry.trigger && FitsInChunk(entry, pose)) {
            AddToChunk(entry, pose);
            return;
        }
        entry.own = std::make_unique<btCollisionObject>();
        entry.own->setCollisionShape(entry.shape());
        // Queries get back to the entry through this pointer, so its address must not change;
        // colliders_ holds entries by unique_ptr for that.
        entry.own->setUserPointer(&entry);
        entry.own->setUserIndex(kColliderObject);
        entry.own->setCollisionFlags(
            btCollisionObject::CF_STATIC_OBJECT |
            (entry.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        entry.own->setWorldTransform(WorldPoseOf(*entry.collider));
        AddStaticObject(*entry.own);
        btVector3 lo;
        btVector3 hi;
        entry.own->getCollisionShape()->getAabb(entry.own->getWorldTransform(), lo, hi);
        // Bullet does not wake sleeping bodies when a static object appears, so this is done by
        // hand.
        WakeBodiesNear(lo, hi);
        return;
    }
    entry.local = LocalPoseIn(*entry.collider, *body);
    if (entry.trigger) {
        // A trigger rides along as an object of its own: in the compound it would turn the
        // whole body into a trigger.
        entry.own = std::make_unique<btCollisionObject>();
        entry.own->setCollisionShape(entry.shape());
        entry.own->setUserPointer(&entry);
        entry.own->setUserIndex(kColliderObject);
        entry.own->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Uses the rigid body's current pose, so the trigger starts where the simulation has the
        // body.
        entry.own->setWorldTransform(body->rigid->getWorldTransform() * entry.local);
        world_->addCollisionObject(entry.own.get());
        // Bullet skips pairs in which both objects are inactive; staying awake keeps the trigger
        // tested against sleeping bodies.
        entry.own->forceActivationState(DISABLE_DEACTIVATION);
        body->triggers.push_back(&entry);
        return;
    }
    // The compound changes: take the body out so its pairs are rebuilt for the new shape.
    const bool wasIn = body->inWorld;
    if (wasIn) {
        RemoveBodyFromWorld(*body);
    }
    AddChild(*body->compound, body->children, entry, entry.local);
    entry.inCompound = true;
    body->parts.push_back(&entry);
    // Runs after both the compound and parts have the new entry, because it reads volumes from
    // parts and poses from the compound.
    UpdateMass(*body);
    if (wasIn) {
        AddBodyToWorld(*body);
    }
}

// Undoes Attach wherever the entry was placed, and does nothing harmful if it was placed nowhere.
// The built shape is kept, so AddBody and RemoveBody can attach the entry elsewhere without a
// rebuild.
void PhysicsWorldImpl::Detach(ColliderEntry& entry) {
    BodyEntry* body = entry.body;
    if (entry.chunk != nullptr) {
        RemoveFromChunk(entry);
    }
    if (entry.own) {
        if (body == nullptr) {
            btVector3 lo;
            btVector3 hi;
            // The box is taken while the object still exists; bodies are woken after the removal,
            // so those that rested on it can fall.
            entry.own->getCollisionShape()->getAabb(entry.own->getWorldTransform(), lo, hi);
            RemoveStaticObject(*entry.own);
            WakeBodiesNear(lo, hi);
        } else {
            world_->removeCollisionObject(entry.own.get());
            std::erase(body->triggers, &entry);
        }
        entry.own.reset();
    }
    if (entry.inCompound && body != nullptr) {
        const bool wasIn = body->inWorld;
        if (wasIn) {
            RemoveBodyFromWorld(*body);
        }
        RemoveChild(*body->compound, body->children, entry);
        std::erase(body->parts, &entry);
        entry.inCompound = false;
        // Mass is shared out by volume, so losing a part changes the share of every part that
        // remains.
        UpdateMass(*body);
        if (wasIn) {
            AddBodyToWorld(*body);
            body->rigid->activate(true);
        }
    }
    entry.body = nullptr;
}

void PhysicsWorldImpl::AddCollider(Collider& collider) {
    if (collider.entry_ != nullptr) {
        return;
    }
    auto owned = std::make_unique<ColliderEntry>();
    ColliderEntry& entry = *owned;
    entry.collider = &collider;
    entry.object = &collider.sceneObject();
    entry.id = collider.GetInstanceId();
    // The index the entry is about to get in colliders_; watches_ grows alongside, so one slot
    // serves both lists.
    entry.slot = colliders_.size();
    colliders_.push_back(std::move(owned));
    watches_.push_back({&collider.transform(), collider.transform().changeStamp()});
    collider.transform().AddWatcher();
    collider.entry_ = &entry;
    // Attach needs the shape to decide on a chunk and to fill the Bullet object, so it is built
    // first.
    BuildShapeFor(entry);
    Attach(entry, ResolveBody(collider));
}

void PhysicsWorldImpl::RemoveCollider(Collider& collider) {
    ColliderEntry* entry = collider.entry_;
    if (entry == nullptr) {
        return;
    }
    // Taken before Detach, which clears entry->body; the exits delivered at the end still need the
    // body.
    const Ref<Rigidbody> body(entry->body != nullptr ? entry->body->rigidbody : nullptr);
    Detach(*entry);
    collider.entry_ = nullptr;
    collider.transform().RemoveWatcher();
    // Out of the list before any callback can run; its id still names the pairs to close.
    std::unique_ptr<ColliderEntry> owned = std::move(colliders_[entry->slot]);
    // The slot is emptied but not erased, so the slots of other entries stay valid; holes_ records
    // that gaps exist.
    watches_[entry->slot] = {};
    holes_ = true;
    // The entry lives until this function returns, so it is still usable while the exits are
    // delivered.
    DeliverRemovalExits(*owned, body);
}

void PhysicsWorldImpl::RebuildCollider(Collider& collider) {
    ColliderEntry* entry = collider.entry_;
    if (entry == nullptr) {
        return;
    }
    // Comes first because the Bullet object or compound still points at the old shape, which
    // BuildShapeFor lets go.
    Detach(*entry);
    BuildShapeFor(*entry);
    RecordStamp(*entry);
    Attach(*entry, ResolveBody(collider));
}

void PhysicsWorldImpl::UpdateMass(BodyEntry& body) {
    Rigidbody& rb = *body.rigidbody;
    btRigidBody& rigid = *body.rigid;
    if (rb.isKinematic()) {
        // Zero mass makes Bullet mark the body as static, so the next call clears that flag and
        // sets the kinematic one instead.
        rigid.setMassProps(0, btVector3(0, 0, 0));
        rigid.setCollisionFlags((rigid.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
        rigid.updateInertiaTensor();
        return;
    }
    rigid.setCollisionFlags(rigid.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    const float mass = rb.mass();
    float totalVolume = 0;
    for (const ColliderEntry* part : body.parts) {
        totalVolume += part->volume();
    }
    // Sum of the parts' tensors about the centre of mass; Bullet keeps only the diagonal.
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < body.compound->getNumChildShapes(); ++i) {
        const btCollisionShape* shape = body.compound->getChildShape(i);
        const ColliderEntry* part = body.children[static_cast<std::size_t>(i)];
        // Mass is split by volume: 10 kg over volumes 1 and 3 gives shares of 2.5 and 7.5. If the
        // total volume is zero, the parts get equal shares.
        const float share = totalVolume > 0 ? mass * part->volume() / totalVolume
                                            : mass / static_cast<float>(body.parts.size());
        btVector3 diagonal;
        shape->calculateLocalInertia(share, diagonal);
        const btTransform& pose = body.compound->getChildTransform(i);
        const btMatrix3x3& r = pose.getBasis();
        btMatrix3x3 local(diagonal.x(), 0, 0, 0, diagonal.y(), 0, 0, 0, diagonal.z());
        // Turns the part's tensor from its own axes to those of the body.
        btMatrix3x3 rotated = r * local * r.transpose();
        const btVector3& d = pose.getOrigin();
        const btScalar d2 = d.length2();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The parallel axis theorem: a share of 2 at offset (3,0,0) adds nothing about x
                // and 18 about both y and z.
                rotated[row][col] += share * ((row == col ? d2 : 0) - d[row] * d[col]);
            }
        }
        tensor =
            btMatrix3x3(tensor[0] + rotated[0], tensor[1] + rotated[1], tensor[2] + rotated[2]);
    }
    btVector3 inertia(tensor[0][0], tensor[1][1], tensor[2][2]);
    // Bullet treats zero inertia as an axis that cannot be turned, so a body with no parts or
    // almost no inertia gets a substitute.
    if (body.parts.empty() || inertia.fuzzyZero()) {
        // Like a ball of half a metre radius.
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
    }
    rigid.setMassProps(mass, inertia);
    rigid.updateInertiaTensor();
}

void PhysicsWorldImpl::RefreshBody(BodyEntry& body) {
    Rigidbody& rb = *body.rigidbody;
    btRigidBody& rigid = *body.rigid;
    // Comes before setGravity, which uses the mass to turn the acceleration into a force.
    UpdateMass(body);
    const std::uint32_t c = rb.constraints();
    // A factor of 0 cancels linear motion along that world axis; the angular factor does the same
    // for turning.
    rigid.setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                                    (c & kFreezePositionZ) ? 0 : 1));
    rigid.setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                                     (c & kFreezeRotationZ) ? 0 : 1));
    if (rb.useGravity()) {
        rigid.setFlags(rigid.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rigid.setGravity(world_->getGravity());
    } else {
        // The flag stops Bullet from giving the body the world's gravity again when it is added.
        rigid.setFlags(rigid.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rigid.setGravity(btVector3(0, 0, 0));
    }
    const btVector3 com = ToBt(rb.centerOfMass());
    if (com != body.com) {
        // The body frame moves: keep the pose of the object and of every part.
        const btTransform frame = BodyFrame(body);
        body.com = com;
        const btTransform moved = BodyFrame(body);
        // Converts poses from the old frame to the new one: if com goes from (0,0,0) to (0,1,0), a
        // part at the origin moves to (0,-1,0) and stays put in the world.
        const btTransform shift = moved.inverse() * frame;
        for (int i = 0; i < body.compound->getNumChildShapes(); ++i) {
            ColliderEntry* part = body.children[static_cast<std::size_t>(i)];
            part->local = shift * part->local;
            // Passing false puts off the compound's bounds, which are recalculated once after the
            // loop.
            body.compound->updateChildTransform(i, part->local, false);
        }
        body.compound->recalculateLocalAabb();
        for (ColliderEntry* trigger : body.triggers) {
            trigger->local = shift * trigger->local;
        }
        rigid.setWorldTransform(moved);
        // Set together with the world transform so that the shift does not look like motion to
        // Bullet.
        rigid.setInterpolationWorldTransform(moved);
        // Inertia depends on the parts' distances from the centre of mass, which have just
        // changed.
        UpdateMass(body);
        if (body.inWorld) {
            world_->updateSingleAabb(&rigid);
        }
        // A single part may have moved onto the body's centre or away from it, which changes the
        // choice made by ShapeFor.
        UpdateBodyShape(body);
        PlaceTriggers(body);
    }
    if (!rb.isKinematic()) {
        rigid.activate(true);
    }
}

// Picks the lone part's own shape if it sits exactly in the body frame. With no parts, several
// parts or an offset, the compound is needed.
btCollisionShape* PhysicsWorldImpl::ShapeFor(const BodyEntry& body) const {
    if (body.parts.size() == 1) {
        const btTransform& local = body.parts.front()->local;
        // The limits allow an offset below 1e-6 and almost no rotation; abs is needed because w
        // near -1 describes the same rotation as w near 1.
        if (local.getOrigin().length2() < 1e-12f &&
            std::abs(local.getRotation().w()) > 1.f - 1e-7f) {
            return body.parts.front()->shape();
        }
    }
    return body.compound.get();
}

void PhysicsWorldImpl::UpdateBodyShape(BodyEntry& body) {
    if (ShapeFor(body) != body.rigid->getCollisionShape()) {
        const bool wasIn = body.inWorld;
        if (wasIn) {
            // Leaving and entering again drops the contact pairs made for the old shape.
            RemoveBodyFromWorld(body);
        }
        body.rigid->setCollisionShape(ShapeFor(body));
        if (wasIn) {
            AddBodyToWorld(body);
        }
    }
}

void PhysicsWorldImpl::AddBodyToWorld(BodyEntry& body) {
    // The compound's contacts cost more than the part's own: skip it when it adds nothing.
    body.rigid->setCollisionShape(ShapeFor(body));
    world_->addRigidBody(body.rigid.get());
    body.inWorld = true;
    if (body.rigidbody->isKinematic()) {
        // Kinematic bodies are moved from outside, so they must not fall asleep.
        body.rigid->forceActivationState(DISABLE_DEACTIVATION);
    } else if (body.rigid->getActivationState() == DISABLE_DEACTIVATION) {
        // A body that was kinematic before must be able to sleep again. The forced call is needed
        // because setActivationState leaves DISABLE_DEACTIVATION in place.
        body.rigid->forceActivationState(ACTIVE_TAG);
    }
    if (!body.rigidbody->useGravity()) {
        body.rigid->setGravity(btVector3(0, 0, 0));
    }
}

// Expects the body to be in the world. The btRigidBody survives with its pose and velocity, ready
// to be added again.
void PhysicsWorldImpl::RemoveBodyFromWorld(BodyEntry& body) {
    world_->removeRigidBody(body.rigid.get());
    body.inWorld = false;
}

void PhysicsWorldImpl::ReinsertBody(BodyEntry& body) {
    RemoveBodyFromWorld(body);
    // Triggers are objects of their own, so removing the body does not remove them.
    for (ColliderEntry* trigger : body.triggers) {
        world_->removeCollisionObject(trigger->own.get());
    }
    const Rigidbody& rb = *body.rigidbody;
    if (rb.isKinematic()) {
        body.rigid->setLinearVelocity(btVector3(0, 0, 0));
        body.rigid->setAngularVelocity(btVector3(0, 0, 0));
    }
    // With inWorld false, UpdateBodyShape only swaps the shape, and the body enters the world just
    // once, below.
    RefreshBody(body);
    body.rigid->setInterpolationWorldTransform(body.rigid->getWorldTransform());
    // Bullet picks the default collision group from the static and kinematic flags on entry, so
    // RefreshBody must have set them by now.
    AddBodyToWorld(body);
    for (ColliderEntry* trigger : body.triggers) {
        world_->addCollisionObject(trigger->own.get());
        trigger->own->forceActivationState(DISABLE_DEACTIVATION);
    }
    body.rigid->activate(true);
}

void PhysicsWorldImpl::PlaceTriggers(BodyEntry& body) {
    const btTransform& frame = body.rigid->getWorldTransform();
    for (ColliderEntry* trigger : body.triggers) {
        trigger->own->setWorldTransform(frame * trigger->local);
        // Refreshes the broadphase box at once, so a query made before the next step finds the
        // trigger at its new place.
        world_->updateSingleAabb(trigger->own.get());
    }
}

void PhysicsWorldImpl::AddBody(Rigidbody& rb) {
    if (rb.entry_ != nullptr) {
        return;
    }
    auto owned = std::make_unique<BodyEntry>();
    BodyEntry& body = *owned;
    body.rigidbody = &rb;
    body.id = rb.GetInstanceId();
    body.slot = bodies_.size();
    // Set before the first BodyFrame call, and it lets RefreshBody see an unchanged centre and
    // skip the shift.
    body.com = ToBt(rb.centerOfMass());
    bodies_.push_back(std::move(owned));

    body.compound = std::make_unique<btCompoundShape>();
    // There is no motion state, so poses are written to the rigid body directly. The compound is
    // still empty; colliders join at the end.
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass(), nullptr, body.compound.get());
    body.rigid = std::make_unique<btRigidBody>(info);
    body.rigid->setUserPointer(&body);
    body.rigid->setUserIndex(kBodyObject);
    body.rigid->setSleepingThresholds(kSleepLinear, kSleepAngular);
    body.rigid->setDamping(0, 0);
    const btTransform frame = BodyFrame(body);
    body.rigid->setWorldTransform(frame);
    body.rigid->setInterpolationWorldTransform(frame);
    body.stamp = rb.transform().changeStamp();
    // ResolveBody finds a body only through entry_, so this must be set before the colliders are
    // claimed below.
    rb.entry_ = &body;
    RefreshBody(body);
    if (!rb.isKinematic()) {
        // RemoveBody stores the velocities in these fields, so motion survives removing and adding
        // the body again.
        body.rigid->setLinearVelocity(ToBt(rb.velocity_));
        body.rigid->setAngularVelocity(ToBt(rb.angularVelocity_));
    }
    AddBodyToWorld(body);

    // Colliders already in the world that now belong to this body.
    for (Collider* c : rb.sceneObject().GetComponentsInChildren<Collider>()) {
        ColliderEntry* entry = c->entry_;
        // The search also returns colliders under nested bodies; asking ResolveBody leaves those
        // with their nearer body.
        if (entry != nullptr && entry->body != &body && ResolveBody(*c) == &body) {
            Detach(*entry);
            Attach(*entry, &body);
        }
    }
}

void PhysicsWorldImpl::RemoveBody(Rigidbody& rb) {
    BodyEntry* body = rb.entry_;
    if (body == nullptr) {
        return;
    }
    rb.velocity_ = FromBt(body->rigid->getLinearVelocity());
    rb.angularVelocity_ = FromBt(body->rigid->getAngularVelocity());
    // A copy, because Detach erases entries from parts and triggers during the loop.
    std::vector<ColliderEntry*> attached = body->parts;
    attached.insert(attached.end(), body->triggers.begin(), body->triggers.end());
    for (ColliderEntry* entry : attached) {
        Detach(*entry);
    }
    if (body->inWorld) {
        RemoveBodyFromWorld(*body);
    }
    // Must be cleared before the loop below, or ResolveBody would return the body being removed.
    rb.entry_ = nullptr;
    // Its colliders now belong to an ancestor's body or are static.
    for (ColliderEntry* entry : attached) {
        Attach(*entry, ResolveBody(*entry->collider));
    }
    // The entry is destroyed last, once no collider refers to it; the empty slot keeps the other
    // bodies' slots valid.
    bodies_[body->slot].reset();
    holes_ = true;
}

// Puts the simulated body at its transform's current pose; velocities are left as they are.
void PhysicsWorldImpl::TeleportBody(BodyEntry& body) {
    const btTransform frame = BodyFrame(body);
    body.rigid->setWorldTransform(frame);
    body.rigid->setInterpolationWorldTransform(frame);
    // Drops pending moves, whose targets were set before the jump.
    body.hasMovePosition = false;
    body.hasMoveRotation = false;
    body.stamp = body.rigidbody->transform().changeStamp();
    if (body.inWorld) {
        world_->updateSingleAabb(body.rigid.get());
        if (!body.rigidbody->isKinematic()) {
            body.rigid->activate(true);
        }
    }
    // Comes after the rigid body has its new pose, because PlaceTriggers starts from that pose.
    PlaceTriggers(body);
}

}  // namespace Engine::detail
