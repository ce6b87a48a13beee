/*
 * Answers ray queries against the physics world, giving either the nearest hit or all hits ordered
 * by distance. Both entry points call FlushChunks, turn the caller's ray into a clipped RayQuery,
 * and walk the broadphase with RayWalker. The walker maps each Bullet object it meets to the
 * collider entries behind it and collects raw hits, which MakeHit converts for the caller. Hit
 * distances count from the caller's origin along a unit direction, although the shape tests begin
 * at the clipped start.
 */
#include <algorithm>
#include <cmath>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "Shapes.h"
#include "engine/SceneObject.h"

namespace Engine::detail {

namespace {

// A hit before conversion, with its normal in world space. The entry pointer is borrowed from the
// world, so convert hits before colliders change.
struct RawHit {
    const ColliderEntry* entry;
    btScalar t;
    btVector3 normal;
};

// The segment of a unit-direction ray that is searched.
struct RayQuery {
    btVector3 origin;
    btVector3 dir;
    // Both are distances from origin along dir; origin itself is not moved when the ray is
    // clipped.
    btScalar start = 0;
    btScalar end = 0;
};

// Walks the broadphase along the ray and tests the exact shapes it meets; rays that start
// inside a shape do not hit it.
class RayWalker final : public btBroadphaseRayCallback {
public:
    RayWalker(const RayQuery& query, std::uint32_t layerMask, bool hitTriggers)
        : query_(query), layerMask_(layerMask), hitTriggers_(hitTriggers) {
        for (int i = 0; i < 3; ++i) {
            // Bullet's box test multiplies by these inverses, so a zero component gets a huge
            // finite value instead of a division by zero.
            m_rayDirectionInverse[i] =
                query.dir[i] == 0 ? BT_LARGE_FLOAT : btScalar(1) / query.dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1 : 0;
        }
        // Measured from the clipped start, because Walk hands the broadphase that point as the
        // ray's beginning.
        m_lambda_max = query.end - query.start;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The user index tells which type the user pointer holds, so the two must be set together,
        // as Attach and AddBody do.
        switch (object->getUserIndex()) {
            case kColliderObject:
                Test(*static_cast<const ColliderEntry*>(object->getUserPointer()),
                     object->getWorldTransform());
                break;
            case kBodyObject: {
                const auto* body = static_cast<const BodyEntry*>(object->getUserPointer());
                // ShapeFor may have put the single part's own shape on the body; the object's pose
                // is then the part's pose.
                if (object->getCollisionShape() != body->compound.get()) {
                    Test(*body->parts.front(), object->getWorldTransform());
                    break;
                }
                const auto& compound = *body->compound;
                for (int i = 0; i < compound.getNumChildShapes(); ++i) {
                    // Child i of the compound and children[i] must describe the same collider, or
                    // hits would name the wrong one.
                    Test(*body->children[static_cast<std::size_t>(i)],
                         object->getWorldTransform() * compound.getChildTransform(i));
                }
                break;
            }
            case kChunkObject:
                TestChunk(*static_cast<const Chunk*>(object->getUserPointer()));
                break;
            default:
                break;
        }
        // The result is the same whether or not something was hit, so the walk gathers hits on
        // farther objects too.
        return true;
    }

    std::vector<RawHit> hits;

private:
    // The mask has one bit per layer: with mask 4, an entry on layer 2 passes, since 4 >> 2 is 1,
    // and one on layer 1 fails, since 4 >> 1 is 2.
    bool Accepts(const ColliderEntry& entry) const {
        if (entry.trigger && !hitTriggers_) {
            return false;
        }
        // Read now, so a layer change applies to the very next query.
        return ((layerMask_ >> PhysicsWorldImpl::LayerOf(entry)) & 1u) != 0;
    }

    void Test(const ColliderEntry& entry, const btTransform& pose) {
        if (!Accepts(entry)) {
            return;
        }
        const btVector3 from = query_.origin + query_.dir * query_.start;
        const btVector3 localFrom = pose.invXform(from);
        // A vector times a matrix applies the transpose, which undoes a rotation. Length is kept,
        // so t means the same in local and world space.
        const btVector3 localDir = query_.dir * pose.getBasis();
        btScalar t = 0;
        btVector3 normal;
        if (RayShape(*entry.shape(), entry.built->planes, localFrom, localDir,
                     query_.end - query_.start, t, normal)) {
            // Adding start returns to the caller's scale: with start 90 and a local t of 5, the
            // hit lies at 95.
            hits.push_back({&entry, query_.start + t, pose.getBasis() * normal});
        }
    }

    // A chunk sits at the origin: its tiles are found along the ray in its own tree.
    void TestChunk(const Chunk& chunk) {
        const btDbvt* tree = chunk.compound->getDynamicAabbTree();
        if (tree == nullptr || tree->m_root == nullptr) {
            return;
        }
        struct Leaves : btDbvt::ICollide {
            RayWalker* walker = nullptr;
            const Chunk* chunk = nullptr;
            void Process(const btDbvtNode* leaf) override {
                // Bullet's compound stores the child index in each leaf, and the same index
                // selects the entry in children.
                const int i = leaf->dataAsInt;
                walker->Test(*chunk->children[static_cast<std::size_t>(i)],
                             chunk->compound->getChildTransform(i));
            }
        } leaves;
        leaves.walker = this;
        leaves.chunk = &chunk;
        btDbvt::rayTest(tree->m_root, query_.origin + query_.dir * query_.start,
                        query_.origin + query_.dir * query_.end, leaves);
    }

    // Held by reference, so the query must outlive the walker.
    const RayQuery& query_;
    std::uint32_t layerMask_;
    bool hitTriggers_;
};

// Clips [near, far] along the ray to the box; false if the ray misses it.
bool ClipToBox(const btVector3& origin, const btVector3& dir, const btVector3& lo,
               const btVector3& hi, btScalar& near, btScalar& far) {
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of faces never crosses them, so it only has to start between
        // them; this also avoids dividing by almost zero.
        if (std::abs(dir[axis]) < 1e-12f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        btScalar t0 = (lo[axis] - origin[axis]) / dir[axis];
        btScalar t1 = (hi[axis] - origin[axis]) / dir[axis];
        // A negative direction meets the high face first.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far) {
            return false;
        }
    }
    return true;
}

bool PrepareRay(const btDbvtBroadphase& broadphase, const Vector3& origin, const Vector3& direction,
                float maxDistance, RayQuery& query) {
    // Infinity passes as maxDistance; the clipping below makes the range finite.
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance <= 0) {
        return false;
    }
    const Vector3 unit = direction.Normalized();
    if (unit.SqrMagnitude() == 0) {
        return false;
    }
    query.origin = ToBt(origin);
    query.dir = ToBt(unit);
    // Endless rays stop where the occupied space ends.
    btVector3 lo;
    btVector3 hi;
    broadphase.getBroadphaseAabb(lo, hi);
    // Widens the box so that surfaces on its very edge stay within range. With bounds 10 to 20 on
    // x, a ray from 0 along +x and no limit gets start 9 and end 21.
    const btVector3 pad(1, 1, 1);
    query.start = 0;
    query.end = maxDistance;
    return ClipToBox(query.origin, query.dir, lo - pad, hi + pad, query.start, query.end);
}

RaycastHit MakeHit(const RawHit& raw, const RayQuery& query) {
    RaycastHit hit;
    hit.distance = raw.t;
    hit.point = FromBt(query.origin + query.dir * raw.t);
    hit.normal = FromBt(raw.normal).Normalized();
    hit.collider = Ref<Collider>(raw.entry->collider);
    // Stays null for a collider that belongs to no body.
    hit.rigidbody =
        Ref<Rigidbody>(raw.entry->body != nullptr ? raw.entry->body->rigidbody : nullptr);
    hit.layer = PhysicsWorldImpl::LayerOf(*raw.entry);
    return hit;
}

std::vector<RawHit> Walk(btDbvtBroadphase& broadphase, const RayQuery& query,
                         std::uint32_t layerMask, bool hitTriggers) {
    RayWalker walker(query, layerMask, hitTriggers);
    broadphase.rayTest(query.origin + query.dir * query.start, query.origin + query.dir * query.end,
                       walker);
    // The list is a member of a local object, so without the move it would be copied.
    return std::move(walker.hits);
}

}  // namespace

// Writes hit only when it returns true.
bool PhysicsWorldImpl::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                               std::uint32_t layerMask, bool hitTriggers, RaycastHit& hit) {
    // Must come before PrepareRay, which already reads the broadphase bounds.
    FlushChunks();
    RayQuery query;
    if (!PrepareRay(*broadphase_, origin, direction, maxDistance, query)) {
        return false;
    }
    const std::vector<RawHit> hits = Walk(*broadphase_, query, layerMask, hitTriggers);
    if (hits.empty()) {
        return false;
    }
    // Ties go to the first found, which is deterministic.
    const auto best = std::min_element(hits.begin(), hits.end(),
                                       [](const RawHit& x, const RawHit& y) { return x.t < y.t; });
    hit = MakeHit(*best, query);
    return true;
}

std::vector<RaycastHit> PhysicsWorldImpl::RaycastAll(const Vector3& origin,
                                                     const Vector3& direction, float maxDistance,
                                                     std::uint32_t layerMask, bool hitTriggers) {
    FlushChunks();
    std::vector<RaycastHit> out;
    RayQuery query;
    if (!PrepareRay(*broadphase_, origin, direction, maxDistance, query)) {
        return out;
    }
    std::vector<RawHit> hits = Walk(*broadphase_, query, layerMask, hitTriggers);
    // Stable, so equal distances keep the walk's order and the first element matches what Raycast
    // picks.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RawHit& x, const RawHit& y) { return x.t < y.t; });
    out.reserve(hits.size());
    for (const RawHit& raw : hits) {
        out.push_back(MakeHit(raw, query));
    }
    return out;
}

}  // namespace Engine::detail
