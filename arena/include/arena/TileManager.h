#pragma once

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "arena/TileIdSet.h"
#include "core/Singleton.h"
#include "engine/Event.h"
#include "engine/Object.h"

class TileController;

// The registry of enabled tiles and the per-frame update of the changing ones. Two sets
// alternate: the one filled during the last frame is processed while tiles that keep changing
// put themselves into the other, so idle and border tiles cost nothing.
class TileManager : public GameKit::Singleton<TileManager> {
public:
    // Room for the largest map (102 x 102 tiles) without growing during play.
    static constexpr std::size_t kCapacity = 16384;

    // Tiles in insertion order, each at most once. A removed tile leaves an empty (null) entry
    // in the list, so removing is safe while the list is walked; every tile leaves the sets
    // when it is disabled, before it can die, so the entries never dangle.
    class TileSet {
    public:
        TileSet();
        // False when already present.
        bool Add(TileController& tile);
        bool Remove(const TileController& tile);
        // Costs the number of entries, not the capacity.
        void Clear();
        bool Contains(const TileController& tile) const;
        // With null entries where tiles were removed.
        const std::vector<TileController*>& tiles() const { return _tiles; }
        // Tiles present.
        std::size_t size() const { return _set.size(); }

    private:
        GameKit::TileIdSet _set;
        std::vector<TileController*> _tiles;
    };

    // A live tile not registered yet.
    void Add(TileController* tile);
    // Out of the registry and of both sets.
    void Remove(TileController* tile);
    // The tile is updated next frame.
    void NeedsUpdate(TileController* tile);

    bool Contains(const TileController& tile) const;
    std::size_t tileCount() const { return _tiles.size(); }
    const TileSet& currentTileSet() const { return *_currentTileSet; }
    int currentTileSetIndex() const { return _currentTileSetIndex; }

    void OnFrame() override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    // One subscription for all registered tiles instead of one per tile.
    void OnLevelCompleted();

    std::unordered_map<Engine::InstanceId, Engine::Ref<TileController>> _tiles;
    std::array<TileSet, 2> _tileSets;
    TileSet* _currentTileSet = &_tileSets[0];
    int _currentTileSetIndex = 0;
    Engine::Event<>::Token _levelCompletedToken = 0;
};
