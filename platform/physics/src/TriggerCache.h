#pragma once

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <vector>

namespace Engine::detail {

struct ColliderEntry;

// What a trigger pair remembers between steps, hung on the broadphase pair in place of a
// collision algorithm (Bullet deletes it with the pair). An overlap test stays valid while the
// two shapes have moved less than its slack, the distance by which the answer could not yet
// change, so a trigger resting on or gliding over tiles is seldom retested.
class TriggerCache final : public btCollisionAlgorithm {
public:
    explicit TriggerCache(btDispatcher* dispatcher)
        : btCollisionAlgorithm(btCollisionAlgorithmConstructionInfo(dispatcher, 0)) {}

    void processCollision(const btCollisionObjectWrapper*, const btCollisionObjectWrapper*,
                          const btDispatcherInfo&, btManifoldResult*) override {}
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }
    void getAllContactManifolds(btManifoldArray&) override {}

    struct Part {
        int child = -1;  // in the other object's compound, -1 for a plain object
        const ColliderEntry* entry = nullptr;
        btTransform triggerPose;
        btTransform otherPose;
        btScalar slack = 0;  // 0: test again
        bool overlapping = false;

        Part(int childIndex, const ColliderEntry* collider) : child(childIndex), entry(collider) {}
    };

    std::vector<Part> parts;
    // Trigger pose when the candidate parts of a chunk were gathered, and the chunk's version.
    btTransform gatheredAt;
    std::uint64_t version = 0;
    bool gathered = false;
};

}  // namespace Engine::detail
