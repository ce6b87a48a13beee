#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace GameKit {

class HexGridInstancing;

// A tile's texel in the tile data texture.
class HexTileInstance : public Engine::Component {
public:
    HexGridInstancing* instancing() const;
    // Centre of the tile's texel.
    Engine::Vector2 uv() const { return _uv; }

    void Setup(HexGridInstancing* instancing_, const Engine::Vector2& uv_);
    // Forwards to the owning instancing; ignored without one.
    void SetInstanceValues(const Engine::Vector4& values);

private:
    Engine::Ref<HexGridInstancing> _instancing;
    Engine::Vector2 _uv;
};

}  // namespace GameKit
