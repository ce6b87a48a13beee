#include "arena/TileManager.h"

#include <algorithm>

#include "arena/TileController.h"
#include "gameplay/GameplayManager.h"

TileManager::TileSet::TileSet() {
    _set.Reserve(kCapacity);
    _tiles.reserve(kCapacity);
}

bool TileManager::TileSet::Add(TileController& tile) {
    if (!_set.Insert(tile.GetInstanceId())) {
        return false;
    }
    _tiles.push_back(&tile);
    return true;
}

bool TileManager::TileSet::Remove(const TileController& tile) {
    if (!_set.Erase(tile.GetInstanceId())) {
        return false;
    }
    const auto it = std::find(_tiles.begin(), _tiles.end(), &tile);
    if (it != _tiles.end()) {
        *it = nullptr;
    }
    return true;
}

void TileManager::TileSet::Clear() {
    // Erasing the entries one by one keeps an empty set free; clearing the table would touch
    // all of the reserved capacity each frame.
    for (const TileController* tile : _tiles) {
        if (tile != nullptr) {
            _set.Erase(tile->GetInstanceId());
        }
    }
    _tiles.clear();
}

bool TileManager::TileSet::Contains(const TileController& tile) const {
    return _set.Contains(tile.GetInstanceId());
}

void TileManager::OnSingletonAwake() {
    _tiles.reserve(kCapacity);
    _currentTileSetIndex = 0;
    _currentTileSet = &_tileSets[0];
    _levelCompletedToken =
        GameKit::GameplayManager::onLevelCompleted.Add([this] { OnLevelCompleted(); });
}

void TileManager::OnSingletonDestroy() {
    GameKit::GameplayManager::onLevelCompleted.Remove(_levelCompletedToken);
    _levelCompletedToken = 0;
}

void TileManager::OnLevelCompleted() {
    for (const auto& [id, tile] : _tiles) {
        (void)id;
        if (TileController* t = tile.get()) {
            t->OnLevelCompleted();
        }
    }
}

void TileManager::Add(TileController* tile) {
    if (tile == nullptr) {
        return;
    }
    _tiles.try_emplace(tile->GetInstanceId(), tile);
}

void TileManager::Remove(TileController* tile) {
    if (tile == nullptr) {
        return;
    }
    _tiles.erase(tile->GetInstanceId());
    // Also from the set being walked: its entries are plain pointers.
    for (TileSet& set : _tileSets) {
        set.Remove(*tile);
    }
}

void TileManager::NeedsUpdate(TileController* tile) {
    if (tile != nullptr) {
        _currentTileSet->Add(*tile);
    }
}

bool TileManager::Contains(const TileController& tile) const {
    return _tiles.count(tile.GetInstanceId()) != 0;
}

void TileManager::OnFrame() {
    const TileSet& processed = *_currentTileSet;
    _currentTileSetIndex = 1 - _currentTileSetIndex;
    _currentTileSet = &_tileSets[static_cast<std::size_t>(_currentTileSetIndex)];
    _currentTileSet->Clear();
    // Tiles that keep changing add themselves to the other set; this list stays as it is.
    const std::vector<TileController*>& tiles = processed.tiles();
    constexpr std::size_t kAhead = 4;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // The changing tiles lie all over the map: fetch the next ones while this one works.
        if (i + kAhead < tiles.size()) {
            __builtin_prefetch(tiles[i + kAhead]);
        }
        if (TileController* tile = tiles[i]) {
            tile->DoUpdate();
        }
    }
}
