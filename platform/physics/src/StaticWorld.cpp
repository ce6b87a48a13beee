#include <algorithm>
#include <cmath>

#include "PhysicsWorldImpl.h"

namespace Engine::detail {

namespace {

// Edge of a chunk cell; colliders up to half of it go into chunks.
constexpr float kChunkSize = 8.f;

}  // namespace

// Static objects live in the broadphase only: the dynamics world walks its object list several
// times a step, and ten thousand tiles there would cost on every step though they never move.
void PhysicsWorldImpl::AddStaticObject(btCollisionObject& object) {
    btVector3 lo;
    btVector3 hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    object.setBroadphaseHandle(broadphase_->createProxy(
        lo, hi, object.getCollisionShape()->getShapeType(), &object,
        btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter, dispatcher_.get()));
    // Asleep: pairs with sleeping bodies keep their contacts without being recomputed.
    object.forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorldImpl::RemoveStaticObject(btCollisionObject& object) {
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher_.get());
    broadphase_->destroyProxy(proxy, dispatcher_.get());
    object.setBroadphaseHandle(nullptr);
}

void PhysicsWorldImpl::MoveStaticObject(btCollisionObject& object, const btTransform& pose) {
    btVector3 oldMin;
    btVector3 oldMax;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), oldMin, oldMax);
    object.setWorldTransform(pose);
    btVector3 lo;
    btVector3 hi;
    object.getCollisionShape()->getAabb(pose, lo, hi);
    broadphase_->setAabb(object.getBroadphaseHandle(), lo, hi, dispatcher_.get());
    oldMin.setMin(lo);
    oldMax.setMax(hi);
    WakeBodiesNear(oldMin, oldMax);
}

bool PhysicsWorldImpl::FitsInChunk(const ColliderEntry& entry, const btTransform& pose) const {
    btVector3 lo;
    btVector3 hi;
    entry.shape()->getAabb(pose, lo, hi);
    const btVector3 size = hi - lo;
    return size[size.maxAxis()] <= 0.5f * kChunkSize;
}

void PhysicsWorldImpl::AddToChunk(ColliderEntry& entry, const btTransform& pose) {
    const btVector3& at = pose.getOrigin();
    const std::array<int, 3> cell{static_cast<int>(std::floor(at.x() / kChunkSize)),
                                  static_cast<int>(std::floor(at.y() / kChunkSize)),
                                  static_cast<int>(std::floor(at.z() / kChunkSize))};
    // A map's tiles come row by row: the chunk of the last one is most often this one's too.
    if (lastChunk_ == nullptr || cell != lastChunkCell_) {
        lastChunkCell_ = cell;
        lastChunk_ = &chunks_[cell];
    }
    std::unique_ptr<Chunk>& slot = *lastChunk_;
    if (!slot) {
        slot = std::make_unique<Chunk>();
        slot->compound = std::make_unique<btCompoundShape>();
        slot->object = std::make_unique<btCollisionObject>();
        slot->object->setCollisionShape(slot->compound.get());
        slot->object->setUserPointer(slot.get());
        slot->object->setUserIndex(kChunkObject);
        slot->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    entry.chunk = slot.get();
    entry.local = pose;
    AddChild(*entry.chunk->compound, entry.chunk->children, entry, pose);
    ++entry.chunk->version;
    MarkChunkDirty(*entry.chunk);
    btVector3 lo;
    btVector3 hi;
    entry.shape()->getAabb(pose, lo, hi);
    WakeBodiesNear(lo, hi);
}

void PhysicsWorldImpl::RemoveFromChunk(ColliderEntry& entry) {
    btVector3 lo;
    btVector3 hi;
    entry.shape()->getAabb(entry.local, lo, hi);
    RemoveChild(*entry.chunk->compound, entry.chunk->children, entry);
    ++entry.chunk->version;
    MarkChunkDirty(*entry.chunk);
    entry.chunk = nullptr;
    WakeBodiesNear(lo, hi);
}

void PhysicsWorldImpl::MoveInChunk(ColliderEntry& entry, const btTransform& pose) {
    // It stays in its chunk wherever it goes; the chunk's box grows with it.
    entry.chunk->compound->updateChildTransform(entry.child, pose, true);
    btVector3 lo;
    btVector3 hi;
    entry.shape()->getAabb(entry.local, lo, hi);
    btVector3 newLo;
    btVector3 newHi;
    entry.shape()->getAabb(pose, newLo, newHi);
    lo.setMin(newLo);
    hi.setMax(newHi);
    entry.local = pose;
    ++entry.chunk->version;
    MarkChunkDirty(*entry.chunk);
    WakeBodiesNear(lo, hi);
}

void PhysicsWorldImpl::AddChild(btCompoundShape& compound, std::vector<ColliderEntry*>& children,
                                ColliderEntry& entry, const btTransform& pose) {
    entry.child = compound.getNumChildShapes();
    compound.addChildShape(pose, entry.shape());
    children.push_back(&entry);
}

void PhysicsWorldImpl::RemoveChild(btCompoundShape& compound, std::vector<ColliderEntry*>& children,
                                   ColliderEntry& entry) {
    // Removing by shape would take every child with that shape; by index, the last child moves
    // into the hole.
    const auto i = static_cast<std::size_t>(entry.child);
    compound.removeChildShapeByIndex(entry.child);
    children[i] = children.back();
    children[i]->child = entry.child;
    children.pop_back();
    entry.child = -1;
    compound.recalculateLocalAabb();
}

// A new map puts thousands of tiles into a few hundred chunks: each chunk's box goes into the
// broadphase once, when the world is next stepped or searched, not once per tile.
void PhysicsWorldImpl::MarkChunkDirty(Chunk& chunk) {
    if (!chunk.dirty) {
        chunk.dirty = true;
        dirtyChunks_.push_back(&chunk);
    }
}

void PhysicsWorldImpl::FlushChunks() {
    // In the order they changed first, so a run repeats itself.
    for (Chunk* chunk : dirtyChunks_) {
        chunk->dirty = false;
        RefreshChunk(*chunk);
    }
    dirtyChunks_.clear();
}

void PhysicsWorldImpl::RefreshChunk(Chunk& chunk) {
    if (chunk.compound->getNumChildShapes() == 0) {
        if (chunk.inBroadphase) {
            RemoveStaticObject(*chunk.object);
            chunk.inBroadphase = false;
        }
        return;
    }
    if (!chunk.inBroadphase) {
        AddStaticObject(*chunk.object);
        chunk.inBroadphase = true;
        return;
    }
    btVector3 lo;
    btVector3 hi;
    chunk.compound->getAabb(chunk.object->getWorldTransform(), lo, hi);
    // A chunk pairs with bodies only (the filter refuses static with static). With none in the
    // world and no pair open, the search for new pairs that follows a grown box can find none:
    // it is spared while a map fills its chunks before its cars come. The box and the tree are
    // updated all the same, and a car that comes later finds its pairs as it always did.
    const bool nothingToPair =
        std::none_of(bodies_.begin(), bodies_.end(),
                     [](const auto& body) { return body != nullptr; }) &&
        broadphase_->getOverlappingPairCache()->getNumOverlappingPairs() == 0;
    const bool deferred = broadphase_->m_deferedcollide;
    broadphase_->m_deferedcollide = deferred || nothingToPair;
    broadphase_->setAabb(chunk.object->getBroadphaseHandle(), lo, hi, dispatcher_.get());
    broadphase_->m_deferedcollide = deferred;
}

void PhysicsWorldImpl::WakeBodiesNear(const btVector3& aabbMin, const btVector3& aabbMax) {
    // Only bodies wake: while an arena is built before its cars, there is nothing to look for.
    if (std::none_of(bodies_.begin(), bodies_.end(),
                     [](const auto& body) { return body != nullptr; })) {
        return;
    }
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (object->getUserIndex() == kBodyObject && !object->isStaticOrKinematicObject()) {
                object->activate(true);
            }
            return true;
        }
    } waker;
    broadphase_->aabbTest(aabbMin, aabbMax, waker);
}

}  // namespace Engine::detail
