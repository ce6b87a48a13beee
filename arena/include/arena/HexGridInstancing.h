#pragma once

#include <cstdint>
#include <vector>

#include "arena/HexGrid.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"
#include "render/Mesh.h"
#include "render/Texture2D.h"

namespace GameKit {

class HexTileInstance;

// Per-tile animation state for batched tiles: every tile gets its own mesh copy whose second
// texture coordinates all point at one texel of a square RGBA8 data texture, published as the
// global shader texture "_HexGridInstancing". The bytes live on the CPU and are uploaded at most
// once per frame, only when a texel changed.
class HexGridInstancing : public Engine::Component {
public:
    static constexpr const char* kGlobalTextureName = "_HexGridInstancing";

    HexGrid* hexGrid() const { return _hexGrid.get(); }
    // Scene data; follows the new grid's notifications at once when enabled.
    void SetHexGrid(HexGrid* grid);

    // Gives every live tile with exactly one mesh filter its mesh copy and texel (by list index,
    // row by row from the bottom left), then creates and publishes the cleared texture.
    void GenerateTexture();
    // Publishes the plain white texture instead and destroys the own one.
    void DestroyTexture();
    // Ignored unless the tile belongs to this component, the texture exists and the tile's
    // coordinate lies inside it.
    void SetInstanceValues(const HexTileInstance* tile, const Engine::Vector4& values);

    // [0, 1] to a byte as floor(frac(v) * 256): 1 itself maps to 0, so writers cap at 0.99.
    static std::uint8_t FloatToByte(float value);

    Engine::Texture2D* texture() const { return _texture.get(); }
    const std::vector<std::uint8_t>& bytes() const { return _bytes; }
    bool dirty() const { return _dirty; }

    void OnCreate() override;
    void OnEnable() override;
    void OnLateFrame() override;
    void OnDisable() override;
    void OnDestroyed() override;

private:
    void Subscribe();
    void Unsubscribe();
    void OnGridDestroyed();
    // The per-tile copies of the last generation; they die with their map.
    void ReleaseMeshes();

    Engine::Ref<HexGrid> _hexGrid;
    int _HexGridInstancingId = 0;
    Engine::Ref<Engine::Texture2D> _texture;
    std::vector<std::uint8_t> _bytes;
    bool _dirty = false;

    std::vector<Engine::Ref<Engine::Mesh>> _meshes;
    Engine::Event<>::Token _generateToken = 0;
    Engine::Event<>::Token _destroyToken = 0;
    Engine::Ref<HexGrid> _subscribedGrid;
};

}  // namespace GameKit
