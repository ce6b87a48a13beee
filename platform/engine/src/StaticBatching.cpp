/*
 * Keeps one process-wide batching function that SetStaticBatcher replaces and StaticBatch calls;
 * with none set, StaticBatch does nothing.
 */
#include "engine/StaticBatching.h"

namespace Engine {

namespace {
StaticBatcher& Batcher() {
    static StaticBatcher batcher;
    return batcher;
}
}  // namespace

void SetStaticBatcher(StaticBatcher batcher) {
    Batcher() = std::move(batcher);
}

void StaticBatch(SceneObject& root) {
    if (Batcher()) {
        Batcher()(root);
    }
}

}  // namespace Engine
