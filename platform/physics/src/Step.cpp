/*
 * Steps the physics world by dt and keeps scene transforms and Bullet bodies in agreement. Poses
 * changed by code are pushed in first, then bodies get their targets and drag, Bullet steps, and
 * the results are written back before contacts are collected and delivered. Change stamps tie both
 * directions together: a stamp that differs from the recorded one marks a move still to be pushed,
 * and the write-back records the stamps it causes so that its own writes are not pushed again.
 * SyncTransforms runs the pushing half alone.
 */
#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "physics/Collider.h"

namespace Engine::detail {

namespace {

// The distance is squared, so 1e-10 allows 1e-5 units. The absolute value is needed because q and
// -q are the same rotation; the dot is the cosine of half the angle between them, which leaves a
// tolerance of about 0.001 rad.
bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-10f &&
           std::abs(a.getRotation().dot(b.getRotation())) > 1.f - 1e-7f;
}

}  // namespace

void PhysicsWorldImpl::Step(float dt) {
    Compact();
    PushTransforms();
    FlushChunks();
    PrepareBodies(dt);
    // TestTriggerPair only appends to this list, so it must be empty before the step or old
    // overlaps would be reported again.
    triggerOverlaps_.clear();
    // Exactly one step of dt: no substeps, no interpolation.
    world_->stepSimulation(dt, 0, dt);
    WriteBack();
    // Seen: later changes, made by the callbacks below or by the frame, count for the next step.
    if (owner_ != nullptr) {
        owner_->ClearChangedTransforms();
    }
    CollectContacts();
    Deliver();
}

void PhysicsWorldImpl::SyncTransforms() {
    PushTransforms();
    FlushChunks();
}

void PhysicsWorldImpl::PushTransforms() {
    for (auto& owned : bodies_) {
        // Slots in bodies_ may be empty. A differing stamp means the transform was written since
        // the stamp was last recorded.
        if (owned && owned->rigidbody->transform().changeStamp() != owned->stamp) {
            TeleportBody(*owned);
        }
    }
    if (owner_ == nullptr) {
        // Unmoved colliders cost one stamp comparison each.
        for (std::size_t i = 0; i < watches_.size(); ++i) {
            CheckWatch(i);
        }
        return;
    }
    // Only what the world says moved since the last step: unmoved colliders cost nothing.
    const auto& changed = owner_->changedTransforms();
    std::vector<Collider*> colliders;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const Transform* t = changed[i].get();
        // A transform without a collider in this world (most of a new map's) has nothing to do.
        if (t == nullptr || t->watcherCount() == 0) {
            continue;
        }
        t->sceneObject().GetComponents<Collider>(colliders);
        // A collider reached twice costs little: the first CheckWatch records the stamp and the
        // second finds it equal.
        for (Collider* collider : colliders) {
            if (collider->entry_ != nullptr) {
                CheckWatch(collider->entry_->slot);
            }
        }
    }
}

// watches_ and colliders_ share the slot index, and a null transform marks a slot with nothing to
// watch.
void PhysicsWorldImpl::CheckWatch(std::size_t slot) {
    Watch& watch = watches_[slot];
    if (watch.transform != nullptr && watch.transform->changeStamp() != watch.stamp) {
        watch.stamp = watch.transform->changeStamp();
        ColliderMoved(*colliders_[slot]);
    }
}

// Accepts the transform's present state as known without moving the collider. The entry's watch
// must have a transform, as it is not checked here.
void PhysicsWorldImpl::RecordStamp(const ColliderEntry& entry) {
    Watch& watch = watches_[entry.slot];
    watch.stamp = watch.transform->changeStamp();
}

// Picks the smallest update that fits: attach anew when the body or scale changed, move a static
// collider in its chunk or as its own object, or change the local pose within the body.
void PhysicsWorldImpl::ColliderMoved(ColliderEntry& entry) {
    const Collider& collider = *entry.collider;
    BodyEntry* body = ResolveBody(collider);
    const Vector3 scale = collider.transform().lossyScale();
    if (body != entry.body || scale != entry.scale) {
        // Re-parented or re-scaled.
        Detach(entry);
        // Only a new scale needs a new shape; a change of body keeps the old one. Detach has
        // already run, while the entry still held the shape and body it was attached with.
        if (scale != entry.scale) {
            BuildShapeFor(entry);
        }
        Attach(entry, body);
        return;
    }
    if (entry.shape() == nullptr) {
        return;
    }
    if (body == nullptr) {
        if (entry.chunk != nullptr) {
            MoveInChunk(entry, WorldPoseOf(collider));
        } else {
            MoveStaticObject(*entry.own, WorldPoseOf(collider));
        }
        return;
    }
    const btTransform local = LocalPoseIn(collider, *body);
    // A moving body changes the stamps of its colliders too, but not their place in it: if both go
    // 5 units to the right, the local pose is the same and the compound and mass need no work.
    if (SamePose(local, entry.local)) {
        return;  // moved with its body
    }
    entry.local = local;
    // A collider with its own object is not a child of the compound, so its world pose is composed
    // here and its box refreshed separately.
    if (entry.own) {
        entry.own->setWorldTransform(body->rigid->getWorldTransform() * local);
        world_->updateSingleAabb(entry.own.get());
        return;
    }
    // Passing true makes the compound recompute its bounds, which the world's box for the body
    // depends on. Moving a part also shifts the mass, and a sleeping body is woken to react to it.
    body->compound->updateChildTransform(entry.child, local, true);
    UpdateMass(*body);
    if (body->inWorld) {
        world_->updateSingleAabb(body->rigid.get());
        body->rigid->activate(true);
    }
    UpdateBodyShape(*body);
}

void PhysicsWorldImpl::PrepareBodies(float dt) {
    for (auto& owned : bodies_) {
        if (!owned || !owned->inWorld) {
            continue;
        }
        BodyEntry& body = *owned;
        const Rigidbody& rb = *body.rigidbody;
        btRigidBody& rigid = *body.rigid;
        body.preStepVelocity = rigid.getLinearVelocity();
        if (rb.isKinematic()) {
            if (body.hasMovePosition || body.hasMoveRotation) {
                const btTransform& frame = rigid.getWorldTransform();
                const btQuaternion rotation =
                    body.hasMoveRotation ? body.moveRotation : frame.getRotation();
                // Targets are poses of the transform, while Bullet's frame sits at the centre of
                // mass, com away in local space. With com (0,1,0), no rotation and target (2,0,0),
                // the frame goes to (2,1,0). When only a rotation was asked for, the present
                // position is recovered by subtracting the rotated com.
                const btVector3 position =
                    body.hasMovePosition
                        ? body.movePosition
                        : frame.getOrigin() - quatRotate(frame.getRotation(), body.com);
                // Only the pose moves: the step derives the velocity from the previous one, so
                // the body pushes what is in the way.
                rigid.setWorldTransform(
                    btTransform(rotation, position + quatRotate(rotation, body.com)));
                // A target serves one step; without a new one the body stays where it is.
                body.hasMovePosition = false;
                body.hasMoveRotation = false;
                // Its triggers go along now, to be tested where the body is.
                PlaceTriggers(body);
            }
            continue;
        }
        // A sleeping body keeps its pending angular acceleration until a step finds it active.
        if (!rigid.isActive()) {
            continue;
        }
        if (rb.drag() > 0) {
            // Dividing, rather than multiplying by 1 - drag * dt, cannot reverse the velocity
            // however large the drag. Drag 2 with dt 0.02 turns 10 into about 9.6.
            rigid.setLinearVelocity(rigid.getLinearVelocity() / (1.f + rb.drag() * dt));
        }
        btVector3 angular = rigid.getAngularVelocity();
        if (!body.pendingAngularAcceleration.isZero()) {
            // The angular factor works per axis, so an axis with factor 0 gains no spin. Angular
            // drag follows and damps this gain as well.
            angular += body.pendingAngularAcceleration * rigid.getAngularFactor() * dt;
            body.pendingAngularAcceleration.setZero();
        }
        if (rb.angularDrag() > 0) {
            angular /= 1.f + rb.angularDrag() * dt;
        }
        rigid.setAngularVelocity(angular);
    }
}

void PhysicsWorldImpl::WriteBack() {
    for (auto& owned : bodies_) {
        if (!owned || !owned->inWorld) {
            continue;
        }
        BodyEntry& body = *owned;
        const btRigidBody& rigid = *body.rigid;
        if (!rigid.isActive()) {
            continue;
        }
        const btTransform& frame = rigid.getWorldTransform();
        Transform& t = body.rigidbody->transform();
        if (body.rigidbody->isKinematic() && SamePose(frame, BodyFrame(body))) {
            continue;  // not moved by a target
        }
        const btQuaternion rotation = frame.getRotation();
        // Undoes the centre of mass offset that PrepareBodies adds, giving the transform's own
        // position.
        t.SetPositionAndRotation(FromBt(frame.getOrigin() - quatRotate(rotation, body.com)),
                                 FromBt(rotation));
        // Our own write is not a move by code.
        body.stamp = t.changeStamp();
        // Moving the body's transform carries its colliders along, so their stamps are recorded
        // too; otherwise the next push would examine each of them as moved.
        for (const ColliderEntry* part : body.parts) {
            RecordStamp(*part);
        }
        for (const ColliderEntry* trigger : body.triggers) {
            RecordStamp(*trigger);
        }
        PlaceTriggers(body);
    }
}

}  // namespace Engine::detail
