/*
 * Ties a tile to its instancing and UV, and forwards value changes there under its own identity.
 */
#include "arena/HexTileInstance.h"

#include "arena/HexGridInstancing.h"

namespace GameKit {

HexGridInstancing* HexTileInstance::instancing() const {
    return _instancing.get();
}

void HexTileInstance::Setup(HexGridInstancing* instancing_, const Engine::Vector2& uv_) {
    _instancing = instancing_;
    _uv = uv_;
}

void HexTileInstance::SetInstanceValues(const Engine::Vector4& values) {
    // With no owner the values are dropped.
    if (HexGridInstancing* owner = _instancing.get()) {
        owner->SetInstanceValues(this, values);
    }
}

}  // namespace GameKit
