/*
 * Builds a data texture with room for one texel per entry of the grid's tile list, and ties each
 * tile to its texel through its own mesh copy and a HexTileInstance. The grid's onGenerate starts
 * the build and its onDestroy undoes it, so this component must be subscribed before the grid
 * generates. After that, tile values go through SetInstanceValues into the CPU bytes, and
 * OnLateFrame uploads them. Once the texture is destroyed, further writes are dropped until the
 * next generation.
 */
#include "arena/HexGridInstancing.h"

#include <algorithm>
#include <cmath>

#include "arena/HexTileInstance.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "render/MeshFilter.h"
#include "render/RenderSystem.h"
#include "render/ShaderProperty.h"

namespace GameKit {

namespace {

// Smallest power of two whose square holds `count` texels.
int TextureSide(std::size_t count) {
    // The lower limit of 1 keeps the side valid for a count of 0. For 25 tiles the side is 5,
    // which the loop raises to 8.
    const auto side =
        static_cast<int>(std::ceil(std::max(std::sqrt(static_cast<double>(count)), 1.0)));
    int n = 1;
    while (n < side) {
        n *= 2;
    }
    return n;
}

}  // namespace

void HexGridInstancing::OnCreate() {
    _HexGridInstancingId = Engine::Shader::PropertyToID(kGlobalTextureName);
}

void HexGridInstancing::OnEnable() {
    Subscribe();
}

void HexGridInstancing::OnDisable() {
    Unsubscribe();
    DestroyTexture();
}

// The meshes are released here and not in OnDisable, because the tiles' filters still use them
// while this component is merely disabled.
void HexGridInstancing::OnDestroyed() {
    ReleaseMeshes();
}

void HexGridInstancing::SetHexGrid(HexGrid* grid) {
    // Read before Unsubscribe, which resets the reference. Tiles the new grid already has get no
    // texels until its next onGenerate.
    const bool subscribed = _subscribedGrid.IsLive();
    Unsubscribe();
    _hexGrid = grid;
    if (subscribed || isActiveAndEnabled()) {
        Subscribe();
    }
}

void HexGridInstancing::Subscribe() {
    HexGrid* grid = _hexGrid.get();
    // A second subscription would overwrite the tokens, and the first pair of handlers could no
    // longer be removed.
    if (grid == nullptr || _subscribedGrid.IsLive()) {
        return;
    }
    _generateToken = grid->onGenerate.Add([this] { GenerateTexture(); });
    _destroyToken = grid->onDestroy.Add([this] { OnGridDestroyed(); });
    _subscribedGrid = grid;
}

void HexGridInstancing::Unsubscribe() {
    // When the grid has died there is nothing left to remove the handlers from, so only the fields
    // are reset.
    if (HexGrid* grid = _subscribedGrid.get()) {
        grid->onGenerate.Remove(_generateToken);
        grid->onDestroy.Remove(_destroyToken);
    }
    _subscribedGrid.Reset();
    _generateToken = 0;
    _destroyToken = 0;
}

void HexGridInstancing::OnGridDestroyed() {
    DestroyTexture();
    ReleaseMeshes();
}

void HexGridInstancing::ReleaseMeshes() {
    Engine::World& w = world();
    for (const Engine::Ref<Engine::Mesh>& mesh : _meshes) {
        if (Engine::Mesh* m = mesh.get()) {
            w.Destroy(*m);
        }
    }
    _meshes.clear();
}

void HexGridInstancing::GenerateTexture() {
    DestroyTexture();
    ReleaseMeshes();
    const HexGrid* grid = _hexGrid.get();
    if (grid == nullptr || grid->tiles().empty()) {
        return;
    }
    const std::vector<Engine::Ref<HexTile>>& tiles = grid->tiles();
    // The count includes dead entries, so index i names the same texel whichever tiles are skipped
    // below.
    const int n = TextureSide(tiles.size());
    const auto side = static_cast<float>(n);
    Engine::World& w = world();

    Engine::Mesh* mesh = nullptr;
    std::vector<Engine::Vector2> coordinates;
    bool hasCoordinates = false;
    _meshes.reserve(tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        HexTile* tile = tiles[i].get();
        if (tile == nullptr) {
            continue;
        }
        Engine::MeshFilter* named = tile->meshFilter();
        if (named == nullptr) {
            const std::vector<Engine::MeshFilter*> filters =
                tile->sceneObject().GetComponentsInChildren<Engine::MeshFilter>(true);
            if (filters.size() != 1) {
                continue;
            }
            named = filters.front();
        }
        Engine::MeshFilter& filter = *named;
        if (mesh == nullptr) {
            const Engine::Mesh* shared = filter.sharedMesh();
            if (shared == nullptr) {
                continue;
            }
            // The first usable tile's shared mesh is the source for the whole map: later tiles
            // copy the previous copy, not their own mesh. All tiles must therefore have the same
            // geometry.
            mesh = &shared->Copy(w);
            if (mesh->vertexCount() >= 1) {
                coordinates.resize(static_cast<std::size_t>(mesh->vertexCount()));
                hasCoordinates = true;
            }
        } else {
            // Every tile owns a distinct copy with the same vertex count.
            mesh = &mesh->Copy(w);
        }
        _meshes.emplace_back(mesh);
        if (hasCoordinates) {
            const auto index = static_cast<int>(i);
            // The half puts the coordinate at the texel's centre, away from its edges. With n = 8,
            // index 10 is column 2, row 1, so uv is (2.5 / 8, 1.5 / 8) = (0.3125, 0.1875).
            const Engine::Vector2 uv((static_cast<float>(index % n) + 0.5f) / side,
                                     (static_cast<float>(index / n) + 0.5f) / side);
            std::fill(coordinates.begin(), coordinates.end(), uv);
            mesh->SetUV2(coordinates);
            auto* instance = tile->sceneObject().GetComponent<HexTileInstance>();
            if (instance == nullptr) {
                instance = &tile->sceneObject().AddComponent<HexTileInstance>();
            }
            instance->Setup(this, uv);
        }
        filter.SetSharedMesh(mesh);
    }

    auto& texture = w.CreateAsset<Engine::Texture2D>(n, n, Engine::TextureFormat::RGBA8);
    texture.SetName(kGlobalTextureName);
    texture.SetFilterMode(Engine::FilterMode::Point);
    texture.SetWrapMode(Engine::TextureWrapMode::Clamp);
    const auto raw = texture.GetRawTextureData();
    // Taking the texture's own data gives the CPU buffer exactly the size that later uploads need.
    // It is zeroed and uploaded before the texture is published, so shaders start from cleared
    // texels.
    _bytes.assign(raw.begin(), raw.end());
    std::fill(_bytes.begin(), _bytes.end(), std::uint8_t{0});
    texture.LoadRawTextureData(_bytes);
    texture.Apply();
    _texture = &texture;
    Engine::RenderSystem::Of(w).globals().SetTexture(_HexGridInstancingId, &texture);
}

void HexGridInstancing::DestroyTexture() {
    Engine::World& w = world();
    // Without a render system nothing was ever published.
    if (Engine::RenderSystem* render = Engine::RenderSystem::Find(w)) {
        // Replaced before the own texture is destroyed, so the global does not keep pointing at a
        // dead one.
        render->globals().SetTexture(_HexGridInstancingId, &render->whiteTexture());
    }
    if (Engine::Texture2D* texture = _texture.get()) {
        w.DestroyImmediate(*texture);
    }
    _texture.Reset();
    _bytes.clear();
    // Drops a pending upload, since the bytes it would have sent are gone.
    _dirty = false;
}

void HexGridInstancing::SetInstanceValues(const HexTileInstance* tile,
                                          const Engine::Vector4& values) {
    Engine::Texture2D* texture = _texture.get();
    if (tile == nullptr || tile->instancing() != this || texture == nullptr || _bytes.empty()) {
        return;
    }
    const Engine::Vector2 uv = tile->uv();
    // The negated test also refuses NaN, which must not reach the integer casts. A coordinate of 1
    // is excluded because it would give a column or row just past the last.
    if (!(uv.x >= 0.f && uv.x < 1.f && uv.y >= 0.f && uv.y < 1.f)) {
        return;
    }
    const int width = texture->width();
    const auto px = static_cast<int>(std::floor(uv.x * static_cast<float>(width)));
    const auto py = static_cast<int>(std::floor(uv.y * static_cast<float>(texture->height())));
    // Undoes the uv made in GenerateTexture, at four bytes a texel: (0.3125, 0.1875) at width 8
    // gives px 2, py 1 and offset (2 + 8) * 4 = 40.
    const auto offset = static_cast<std::size_t>(px + py * width) * 4;
    if (offset + 4 > _bytes.size()) {
        return;
    }
    _bytes[offset + 0] = FloatToByte(values.x);
    _bytes[offset + 1] = FloatToByte(values.y);
    _bytes[offset + 2] = FloatToByte(values.z);
    _bytes[offset + 3] = FloatToByte(values.w);
    _dirty = true;
}

std::uint8_t HexGridInstancing::FloatToByte(float value) {
    // NaN clamps to 0 as well.
    const float v = value >= 0.f ? std::min(value, 1.f) : 0.f;
    const float frac = v - std::floor(v);
    // As frac is below 1, the product stays below 256 and fits a byte: 0.1 gives 25.6, stored as
    // 25, and 0.99 gives 253.
    return static_cast<std::uint8_t>(static_cast<int>(frac * 256.f));
}

void HexGridInstancing::OnLateFrame() {
    if (!_dirty) {
        return;
    }
    // The whole buffer goes up even when one texel changed. A write made after this point in the
    // frame sets the flag again and waits for the next late frame.
    _dirty = false;
    if (Engine::Texture2D* texture = _texture.get()) {
        texture->LoadRawTextureData(_bytes);
        texture->Apply();
    }
}

}  // namespace GameKit
