/*
 * Decides which colliders a trigger overlaps and appends each hit to triggerOverlaps_.
 * TestTriggerPair keeps a TriggerCache on the broadphase pair, with one part per collider that may
 * be touched. For each part, MotionBound tells whether the last answer still holds, and Overlap
 * runs only when it may not. Plain objects and bodies fill the part list once, while chunks gather
 * theirs again as the trigger travels or the chunk changes.
 */
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "PhysicsWorldImpl.h"
#include "TriggerCache.h"

namespace Engine::detail {

namespace {

// Exact overlap of two convex shapes: the distance of their cores (GJK only, no penetration
// depth) against the margins around them. slack: how much either may move before the answer
// can change (0 when unknown).
bool Overlap(const btConvexShape& ca, const btTransform& poseA, const btConvexShape& cb,
             const btTransform& poseB, btScalar& slack) {
    btGjkEpaSolver2::sResults result;
    const btVector3 guess = poseB.getOrigin() - poseA.getOrigin();
    // Succeeds only while the cores are apart. With cores 0.5 apart and margins of 0.04 each,
    // reach is 0.08: no overlap, and the answer holds for 0.42 of movement.
    if (btGjkEpaSolver2::Distance(&ca, poseA, &cb, poseB, guess, result)) {
        const btScalar reach = ca.getMargin() + cb.getMargin();
        slack = std::abs(result.distance - reach);
        return result.distance <= reach;
    }
    // Touching cores give no distance, so slack 0 forces a test next time. Any failure other than
    // penetration counts as no overlap.
    slack = 0;
    return result.status == btGjkEpaSolver2::sResults::Penetrating;
}

// Farthest any point of a shape of the given core radius has moved between the two poses.
btScalar MotionBound(const btTransform& from, const btTransform& to, btScalar coreRadius) {
    // Adds the shift of the origin to the arc swept at coreRadius. A shift of 0.1 and a turn of
    // 0.2 rad at radius 0.5 give 0.1 + 0.1 = 0.2. A zero radius skips the rotation, since a point
    // core does not move when turned.
    btScalar bound = (to.getOrigin() - from.getOrigin()).length();
    if (coreRadius > 0) {
        const btScalar dot =
            std::min<btScalar>(std::abs(from.getRotation().dot(to.getRotation())), 1);
        // The dot is the cosine of half the angle, hence the factor 2. It was capped at 1 because
        // rounding can push it slightly above, where acos gives NaN.
        bound += coreRadius * 2 * std::acos(dot);
    }
    return bound;
}

}  // namespace

void PhysicsWorldImpl::TestTriggerPair(btBroadphasePair& pair, const btCollisionObject* trigger,
                                       const btCollisionObject* other) {
    if (pair.m_algorithm == nullptr) {
        // Bullet frees what its pool did not allocate with btAlignedFree.
        void* memory = btAlignedAlloc(sizeof(TriggerCache), 16);
        pair.m_algorithm = new (memory) TriggerCache(dispatcher_.get());
    }
    // The cast relies on no other kind of algorithm ever being set on a trigger's pair.
    auto& cache = static_cast<TriggerCache&>(*pair.m_algorithm);
    const auto* t = static_cast<const ColliderEntry*>(trigger->getUserPointer());
    const btTransform& pose = trigger->getWorldTransform();
    const btTransform& frame = other->getWorldTransform();

    const auto test = [&](TriggerCache::Part& part, const btTransform& otherPose) {
        const ColliderEntry& o = *part.entry;
        if (!LayersCollide(LayerOf(*t), LayerOf(o))) {
            return;
        }
        // Movement is measured from the poses of the last real test, not from the last step, so
        // slow drift adds up until it uses the slack. With slack 0.42, moves of 0.2 and 0.1 keep
        // the answer. A kept overlap is still appended, because the list starts empty each step.
        if (part.slack > 0 && MotionBound(part.triggerPose, pose, t->coreRadius()) +
                                      MotionBound(part.otherPose, otherPose, o.coreRadius()) <
                                  part.slack) {
            if (part.overlapping) {
                triggerOverlaps_.emplace_back(t, &o);
            }
            return;
        }
        part.triggerPose = pose;
        part.otherPose = otherPose;
        part.overlapping =
            Overlap(t->OverlapShape(), pose, o.OverlapShape(), otherPose, part.slack);
        if (part.overlapping) {
            triggerOverlaps_.emplace_back(t, &o);
        }
    };

    switch (other->getUserIndex()) {
        case kColliderObject:
            if (cache.parts.empty()) {
                cache.parts.emplace_back(
                    -1, static_cast<const ColliderEntry*>(other->getUserPointer()));
            }
            test(cache.parts.front(), frame);
            return;
        case kBodyObject: {
            // A body changing parts leaves the world and comes back, so these stay its parts.
            const auto& body = *static_cast<const BodyEntry*>(other->getUserPointer());
            const btCompoundShape& compound = *body.compound;
            if (cache.parts.empty()) {
                for (int i = 0; i < compound.getNumChildShapes(); ++i) {
                    // Child i of the compound and children[i] must describe the same collider; the
                    // index later fetches the child's pose.
                    cache.parts.emplace_back(i, body.children[static_cast<std::size_t>(i)]);
                }
            }
            // A lone part at the body's origin is the body's shape itself.
            const bool direct = other->getCollisionShape() != &compound;
            for (TriggerCache::Part& part : cache.parts) {
                test(part, direct ? frame : frame * compound.getChildTransform(part.child));
            }
            return;
        }
        case kChunkObject:
            break;
        default:
            return;
    }

    // A chunk's tiles: only those near the trigger, gathered again once it has moved on.
    constexpr btScalar kPad = 0.5f;
    const auto* chunk = static_cast<const Chunk*>(other->getUserPointer());
    const btCompoundShape& compound = *chunk->compound;
    // The threshold equals the padding of the gathered box: until the trigger has moved kPad, any
    // tile it can reach was already inside that box.
    if (!cache.gathered || cache.version != chunk->version ||
        MotionBound(cache.gatheredAt, pose, t->coreRadius()) >= kPad) {
        const btDbvt* tree = compound.getDynamicAabbTree();
        std::vector<TriggerCache::Part> kept;
        // An empty chunk has no root; the part list then ends up empty and nothing is tested.
        if (tree != nullptr && tree->m_root != nullptr) {
            btVector3 lo;
            btVector3 hi;
            t->shape()->getAabb(pose, lo, hi);
            const btVector3 pad(kPad, kPad, kPad);
            struct Collect : btDbvt::ICollide {
                std::vector<int>* out = nullptr;
                // Each leaf of a compound's tree carries the index of its child shape.
                void Process(const btDbvtNode* leaf) override { out->push_back(leaf->dataAsInt); }
            } collect;
            scratchChildren_.clear();
            collect.out = &scratchChildren_;
            tree->collideTVNoStackAlloc(tree->m_root, btDbvtVolume::FromMM(lo - pad, hi + pad),
                                        scratchStack_, collect);
            // Tile indices keep their meaning only within one chunk version. In the same version a
            // part keeps its slack and answer; after a change, index 7 may be another tile, so the
            // part starts with slack 0 and is tested.
            const bool sameLayout = cache.gathered && cache.version == chunk->version;
            for (int i : scratchChildren_) {
                auto previous = std::find_if(cache.parts.begin(), cache.parts.end(),
                                             [i](const auto& p) { return p.child == i; });
                if (sameLayout && previous != cache.parts.end()) {
                    kept.push_back(*previous);
                } else {
                    kept.emplace_back(i, chunk->children[static_cast<std::size_t>(i)]);
                }
            }
        }
        // Tiles no longer near are forgotten, and start afresh if the trigger returns.
        cache.parts = std::move(kept);
        cache.gatheredAt = pose;
        cache.version = chunk->version;
        cache.gathered = true;
    }
    for (TriggerCache::Part& part : cache.parts) {
        // Child transforms serve directly as world poses, which requires the chunk's object to
        // stay at the world origin, unrotated.
        test(part, compound.getChildTransform(part.child));
    }
}

}  // namespace Engine::detail
